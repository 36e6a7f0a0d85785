/*
 * Hands out a complete sound bank as one JSON text literal and parses none of it. The text is a
 * chain of names: an event lists actions, a play action names a piece or picks one through a
 * switch, a piece names its bus, and a bus names the parameters for its volume and low-pass.
 * Renaming an entry therefore means changing every place that refers to it. The returned view
 * points at static storage, so it stays valid for the whole run and nobody has to free it.
 */
#include "platform/sound/FallbackBank.h"

namespace platform::sound {

// Written from assets/sound/bank.json with the stems left out; FallbackBankTest keeps the two
// in step (same events, pieces, tempos, cues, parameters, switches and buses).
std::string_view FallbackBank::Json() {
  // The raw string ends at its own closing mark, so quotes and brackets inside need no escaping.
  // Each count-in has its song's tempo: at 100 beats a minute a beat is 0.6 s, or 28800 frames at
  // 48 kHz, so CountIn_1 lasts 2.4 s before its exit resumes Songs. Play_Countdown follows the
  // Song switch, which starts on Song_Tutorial. Sting_Death plays on Effects, so the pause of
  // Songs in the same event does not hold it. Calibration_Click loops until Stop_Calibration stops
  // its bus and resumes Menu.
  return R"json({"version": 1,
 "about": "Built-in timing of assets/sound/bank.json: its events, pieces and cues, no sound.",
 "parameters": [
  {"name": "Drums_Volume", "min": 0, "max": 100, "default": 100},
  {"name": "Bass_Volume", "min": 0, "max": 100, "default": 100},
  {"name": "Chords_Volume", "min": 0, "max": 100, "default": 100},
  {"name": "Lead_Volume", "min": 0, "max": 100, "default": 100},
  {"name": "Tut_Hats_Volume", "min": 0, "max": 100, "default": 100},
  {"name": "Tut_Tamb_Volume", "min": 0, "max": 100, "default": 100},
  {"name": "Tut_Bass_Volume", "min": 0, "max": 100, "default": 100},
  {"name": "Tut_Snare_Volume", "min": 0, "max": 100, "default": 100},
  {"name": "Power_Up", "min": 0, "max": 100, "default": 100},
  {"name": "Music_Volume", "min": 0, "max": 100, "default": 100},
  {"name": "Effects_Volume", "min": 0, "max": 100, "default": 100}
 ],
 "switches": [
  {"name": "Song", "states": ["Song_Tutorial", "Song_1", "Song_2", "Song_3"],
   "default": "Song_Tutorial"}
 ],
 "buses": [
  {"name": "Songs", "voices": 1, "lowpass": "Power_Up", "volume": "Music_Volume"},
  {"name": "CountIn", "voices": 1, "volume": "Effects_Volume"},
  {"name": "Menu", "voices": 1, "volume": "Music_Volume"},
  {"name": "Effects", "voices": 4, "volume": "Effects_Volume"},
  {"name": "Calibration", "voices": 1, "volume": "Effects_Volume"}
 ],
 "pieces": [
  {"name": "Song_Tutorial", "bus": "Songs", "tempo": 90, "beatsPerBar": 4, "ticksPerBeat": 4,
   "entryCueBeats": 0, "exitCueBeats": 176, "tailBeats": 8},
  {"name": "Song_1", "bus": "Songs", "tempo": 100, "beatsPerBar": 4, "ticksPerBeat": 4,
   "entryCueBeats": 0, "exitCueBeats": 144, "tailBeats": 8},
  {"name": "Song_2", "bus": "Songs", "tempo": 118, "beatsPerBar": 4, "ticksPerBeat": 4,
   "entryCueBeats": 0, "exitCueBeats": 160, "tailBeats": 8},
  {"name": "Song_3", "bus": "Songs", "tempo": 132, "beatsPerBar": 4, "ticksPerBeat": 4,
   "entryCueBeats": 0, "exitCueBeats": 192, "tailBeats": 8},
  {"name": "CountIn_Tutorial", "bus": "CountIn", "tempo": 90, "beatsPerBar": 4, "ticksPerBeat": 4,
   "entryCueBeats": 0, "exitCueBeats": 4, "tailBeats": 0, "reports": ["beat", "exit"],
   "resumesAtExit": "Songs"},
  {"name": "CountIn_1", "bus": "CountIn", "tempo": 100, "beatsPerBar": 4, "ticksPerBeat": 4,
   "entryCueBeats": 0, "exitCueBeats": 4, "tailBeats": 0, "reports": ["beat", "exit"],
   "resumesAtExit": "Songs"},
  {"name": "CountIn_2", "bus": "CountIn", "tempo": 118, "beatsPerBar": 4, "ticksPerBeat": 4,
   "entryCueBeats": 0, "exitCueBeats": 4, "tailBeats": 0, "reports": ["beat", "exit"],
   "resumesAtExit": "Songs"},
  {"name": "CountIn_3", "bus": "CountIn", "tempo": 132, "beatsPerBar": 4, "ticksPerBeat": 4,
   "entryCueBeats": 0, "exitCueBeats": 4, "tailBeats": 0, "reports": ["beat", "exit"],
   "resumesAtExit": "Songs"},
  {"name": "Menu_Theme", "bus": "Menu", "tempo": 104, "beatsPerBar": 4, "ticksPerBeat": 4,
   "entryCueBeats": 0, "exitCueBeats": 32, "tailBeats": 0, "loop": true},
  {"name": "Ui_Click", "bus": "Effects", "tempo": 120, "beatsPerBar": 4, "ticksPerBeat": 4,
   "entryCueBeats": 0, "exitCueBeats": 1, "tailBeats": 0},
  {"name": "Calibration_Click", "bus": "Calibration", "tempo": 100, "beatsPerBar": 4,
   "ticksPerBeat": 4, "entryCueBeats": 0, "exitCueBeats": 4, "tailBeats": 0, "loop": true,
   "reports": ["beat"]},
  {"name": "Sting_Death", "bus": "Effects", "tempo": 80, "beatsPerBar": 4, "ticksPerBeat": 4,
   "entryCueBeats": 0, "exitCueBeats": 8, "tailBeats": 2}
 ],
 "events": [
  {"name": "Song_Tutorial", "actions": [{"do": "play", "piece": "Song_Tutorial"}]},
  {"name": "Song_1", "actions": [{"do": "play", "piece": "Song_1"}]},
  {"name": "Song_2", "actions": [{"do": "play", "piece": "Song_2"}]},
  {"name": "Song_3", "actions": [{"do": "play", "piece": "Song_3"}]},
  {"name": "Pause_Songs", "actions": [{"do": "pause", "bus": "Songs"}]},
  {"name": "Resume_Songs", "actions": [{"do": "resume", "bus": "Songs"}]},
  {"name": "Stop_Songs",
   "actions": [{"do": "stop", "bus": "Songs"}, {"do": "stop", "bus": "CountIn"}]},
  {"name": "Stop_Menu", "actions": [{"do": "stop", "bus": "Menu"}]},
  {"name": "Play_Countdown",
   "actions": [{"do": "play", "switch": "Song",
                "pieces": {"Song_Tutorial": "CountIn_Tutorial", "Song_1": "CountIn_1",
                           "Song_2": "CountIn_2", "Song_3": "CountIn_3"}}]},
  {"name": "Play_Death",
   "actions": [{"do": "pause", "bus": "Songs"}, {"do": "play", "piece": "Sting_Death"}]},
  {"name": "Play_Menu", "actions": [{"do": "play", "piece": "Menu_Theme"}]},
  {"name": "Play_Click", "actions": [{"do": "play", "piece": "Ui_Click"}]},
  {"name": "Play_Calibration",
   "actions": [{"do": "pause", "bus": "Menu"}, {"do": "play", "piece": "Calibration_Click"}]},
  {"name": "Stop_Calibration",
   "actions": [{"do": "stop", "bus": "Calibration"}, {"do": "resume", "bus": "Menu"}]}
 ]
})json";
}

}  // namespace platform::sound
