#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound/SoundTypes.h"

namespace platform::sound {

// The sound project as data: events, pieces with their timing and stems, game parameters,
// switch groups and buses, read from a JSON file (assets/sound/bank.json). This is the data
// model, plain structs and lookups; SoundBankSchema reads and checks the file into it.
//
// Timing is exact. A tempo is kept in thousandths of a beat per minute, and every cue of a piece
// is placed by one rounding of an exact ratio, measured from the entry cue:
//
//   sample of beat k = entrySample + round(k * 60 * 48000 * 1000 / tempoMilli)
//
// so at 93.7 beats per minute beat 5000 lands on entry + round(5000 * 2880000000 / 93700)
// = entry + 153681963, the same sample however the clock was stepped to reach it.
//
// A bank with any problem is rejected whole: Parse lists every problem it found (each naming
// the place in the file and the fix) and returns nothing.
class SoundBank {
 public:
  // Voices of all buses together; the sequencer has exactly this many.
  static constexpr int kMaxVoices = 16;
  static constexpr int kMaxStems = 8;
  // 60 seconds * 48000 samples * 1000 (tempo in thousandths): samples per beat = this /
  // tempoMilli.
  static constexpr int64_t kSamplesPerBeatNumerator = 60 * kSampleRate * 1000;

  struct Parameter {
    std::string name;
    float min = 0;
    float max = 100;
    float defaultValue = 100;
    bool operator==(const Parameter&) const = default;
  };

  struct SwitchGroup {
    std::string name;
    std::vector<std::string> states;
    int defaultState = 0;
    bool operator==(const SwitchGroup&) const = default;
  };

  // Where pieces play. A bus plays at most `voices` pieces at once; starting one more stops the
  // oldest, so a one-voice bus ("Songs") always holds the latest piece only.
  struct Bus {
    std::string name;
    int voices = 1;
    int volumeParameter = -1;   // game parameter scaling the whole bus, or -1
    int lowpassParameter = -1;  // game parameter opening (100) or closing (0) a low-pass, or -1
    bool operator==(const Bus&) const = default;
  };

  // A note of a stem's pattern, in ticks from the start of the pattern.
  struct Note {
    int32_t tick = 0;
    int32_t lengthTicks = 1;
    uint8_t key = 60;        // MIDI key number
    uint8_t velocity = 100;  // 1..127
    bool operator==(const Note&) const = default;
  };

  // One instrument of a piece. The pattern repeats from the entry cue up to the exit cue; the
  // game parameter (if any) scales the stem's volume from 0 (silent) to its maximum (full).
  struct Stem {
    std::string name;
    int parameter = -1;
    int program = 0;           // General MIDI program, 0..127
    bool drums = false;        // plays on the percussion channel; keys pick the drum sounds
    float gainDb = 0;          // the mix's trim of this stem, -60..+24 dB (0: as played)
    int32_t patternTicks = 0;  // the pattern's length
    std::vector<Note> notes;   // sorted by tick
    bool operator==(const Stem&) const = default;
  };

  struct Piece {
    std::string name;
    int bus = -1;
    int64_t tempoMilli = 0;  // beats per minute times 1000
    int32_t beatsPerBar = 4;
    int32_t ticksPerBeat = 4;
    int64_t entryCueBeats = 0;  // from the piece's start
    int64_t exitCueBeats = 0;   // from the piece's start; after the entry cue
    int64_t tailBeats = 0;      // sound after the exit cue
    bool loop = false;          // at the exit cue, start again at the entry cue (no tail)
    // A count-in: at its exit cue the paused pieces of this bus go on, on that very sample, so
    // the count leads straight into the next beat. -1: none.
    int resumesBusAtExit = -1;
    uint32_t reports = kAllCallbackKinds;  // the callback kinds this piece can report at all
    // The piece that ends this one when a stop that asks for endings ("ending": true) stops it
    // while it sounds: a short flourish in its key and tempo instead of a cut to silence. -1:
    // none (a paused piece, and a piece without one, just stop).
    int ending = -1;
    std::vector<Stem> stems;

    // Derived, in samples from the piece's start.
    int64_t entrySample = 0;
    int64_t exitSample = 0;
    int64_t endSample = 0;
    float beatSeconds = 0;

    // Sample (from the piece's start) of beat k, and of tick t, counted from the entry cue.
    int64_t BeatSample(int64_t k) const;
    int64_t TickSample(int64_t t) const;
    int64_t activeSamples() const { return exitSample - entrySample; }
    bool operator==(const Piece&) const = default;
  };

  enum class ActionKind { Play, PlayBySwitch, Pause, Resume, Stop };

  struct Action {
    ActionKind kind = ActionKind::Play;
    int piece = -1;                  // Play
    int bus = -1;                    // Pause, Resume, Stop
    int switchGroup = -1;            // PlayBySwitch
    std::vector<int> pieceForState;  // PlayBySwitch: the piece for each state of the group
    bool withEndings = false;        // Stop: a stopped piece that sounds plays its ending
    bool operator==(const Action&) const = default;
  };

  struct Event {
    std::string name;
    std::vector<Action> actions;
    bool operator==(const Event&) const = default;
  };

  // Reads a bank from JSON text (SoundBankSchema::Parse). `source` names it in the messages (a
  // path or "test").
  static std::optional<SoundBank> Parse(std::string_view text, std::string_view source,
                                        std::vector<std::string>& errors);
  // Reads a bank file. The shipped bank, byte for byte the copy compiled in (FallbackBank), is
  // taken from the tables the build prepared from it (SoundBankTables): the same bank, read and
  // checked by the same reader when the game was built, in microseconds instead of the 43 M
  // instructions of reading 180 KB of JSON. Any other file goes through Parse, with its
  // messages.
  static std::optional<SoundBank> LoadFile(const std::string& path,
                                           std::vector<std::string>& errors);

  // round(num / den) for num >= 0 and den > 0, halves rounded up, in integers.
  static int64_t RoundedRatio(int64_t num, int64_t den) { return (2 * num + den) / (2 * den); }

  const std::vector<Event>& events() const { return events_; }
  const std::vector<Piece>& pieces() const { return pieces_; }
  const std::vector<Parameter>& parameters() const { return parameters_; }
  const std::vector<SwitchGroup>& switches() const { return switches_; }
  const std::vector<Bus>& buses() const { return buses_; }

  // Index by name, or -1.
  int FindEvent(std::string_view name) const;
  int FindPiece(std::string_view name) const;
  int FindParameter(std::string_view name) const;
  int FindSwitch(std::string_view name) const;
  int FindBus(std::string_view name) const;
  static int FindState(const SwitchGroup& group, std::string_view state);

  // Field by field: the same lists with the same contents (floats compared as numbers).
  bool operator==(const SoundBank&) const = default;

 private:
  friend class SoundBankSchema;  // fills the lists below from JSON
  friend class SoundBankTables;  // and from the tables prepared at build time

  std::vector<Event> events_;
  std::vector<Piece> pieces_;
  std::vector<Parameter> parameters_;
  std::vector<SwitchGroup> switches_;
  std::vector<Bus> buses_;
};

}  // namespace platform::sound
