// The sound bank's file format: reads and checks assets/sound/bank.json into a SoundBank,
// listing every problem with its place in the file and its fix.
#include "platform/sound/SoundBankSchema.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "platform/JsonReader.h"
#include "platform/JsonText.h"
#include "platform/LogText.h"

namespace platform::sound {
namespace {

using nlohmann::json;

// Longest piece, in beats: an hour and more at any sane tempo, and small enough that the
// rounding of TickSample never overflows (1e6 beats * 96 ticks * 2.88e9 * 2 < 2^63).
constexpr int64_t kMaxBeats = 1000000;

std::string Quoted(std::string_view s) {
  return JsonReader::Quoted(s);
}
std::string Shown(const json& v) {
  return JsonReader::Shown(v);
}
std::string ItemPlace(const char* list, size_t index, const json& item) {
  return JsonReader::ItemPlace(list, index, item);
}

// Reports a second item of the same name; `names` collects the names seen so far.
void CheckUnique(JsonReader& p, std::vector<std::string>& names, const std::string& name,
                 const std::string& where, const char* what) {
  // Nameless items are left out, so two of them are not also reported as sharing a name. The
  // search is linear and runs once per item, over the names read so far.
  if (name.empty()) return;
  if (std::find(names.begin(), names.end(), name) != names.end())
    p.Add(where, std::string("a second ") + what + " named " + Quoted(name) +
                     ": give each one its own name");
  names.push_back(name);
}

// Turns a name into the index the bank stores, with the first match winning and -1 for no match.
// It takes the lists while they are still being filled, before the bank's own Find methods can
// serve. Indices count the items kept in `items`, not places in the JSON list, because the readers
// skip entries that are not objects.
template <class T>
int IndexOf(const std::vector<T>& items, std::string_view name) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].name == name) return static_cast<int>(i);
  return -1;
}

// Resolves an optional reference to a game parameter; -1 when absent or unknown (a problem).
int ReadParameterRef(JsonReader& p, const json& obj, const char* key, const std::string& where,
                     const std::vector<SoundBank::Parameter>& parameters) {
  // An absent key and an unknown name both give -1, but the unknown name also adds a problem.
  // Since Parse rejects a bank with any problem, a -1 in a returned bank does not hide a misspelt
  // parameter.
  std::string name;
  if (!p.ReadString(obj, key, where, name, false, "the name of a game parameter")) return -1;
  const int index = IndexOf(parameters, name);
  if (index < 0)
    p.Add(where, Quoted(key) + " names the game parameter " + Quoted(name) +
                     ", which is not in \"parameters\": add it there or fix the name");
  return index;
}

// Appends each object in the list to `out` even when its values were refused. Later sections can
// then still find the parameter by name, and one bad range does not set off a row of unknown-name
// messages.
void ReadParameters(JsonReader& p, const json& list, std::vector<SoundBank::Parameter>& out) {
  std::vector<std::string> names;
  for (size_t i = 0; i < list.size(); ++i) {
    const json& item = list[i];
    const std::string where = ItemPlace("parameters", i, item);
    if (!p.RequireObject(item, where)) continue;
    SoundBank::Parameter param;
    p.ReadString(item, "name", where, param.name, true);
    // These defaults take part in the checks below when a key is absent. A parameter with "max": 1
    // and no "default" keeps def = 100, which lies above 1 and is reported, so a range that leaves
    // out 100 has to state its own default.
    double lo = 0, hi = 100, def = 100;
    p.ReadNumber(item, "min", where, lo, false, "a number");
    p.ReadNumber(item, "max", where, hi, false, "a number");
    p.ReadNumber(item, "default", where, def, false, "a number");
    // Both checks compare the doubles as read, before they are narrowed to float. Equal bounds are
    // refused too: min 5 and max 5 leave no range to scale over.
    if (!(lo < hi)) p.Add(where, "\"min\" must be below \"max\"");
    if (def < lo || def > hi) p.Add(where, "\"default\" must lie between \"min\" and \"max\"");
    param.min = static_cast<float>(lo);
    param.max = static_cast<float>(hi);
    param.defaultValue = static_cast<float>(def);
    CheckUnique(p, names, param.name, where, "game parameter");
    out.push_back(std::move(param));
  }
}

void ReadSwitches(JsonReader& p, const json& list, std::vector<SoundBank::SwitchGroup>& out) {
  std::vector<std::string> names;
  for (size_t i = 0; i < list.size(); ++i) {
    const json& item = list[i];
    const std::string where = ItemPlace("switches", i, item);
    if (!p.RequireObject(item, where)) continue;
    SoundBank::SwitchGroup group;
    p.ReadString(item, "name", where, group.name, true);
    const json* states = p.Find(item, "states", where, true, "a list of state names");
    // A wrong type or an empty list clears the pointer, so the loop below is skipped while the
    // rest of the group is still read and checked.
    if (states && (!states->is_array() || states->empty())) {
      p.Add(where, "\"states\" must be a non-empty list of state names");
      states = nullptr;
    }
    std::vector<std::string> stateNames;
    if (states) {
      for (const json& s : *states) {
        // The type test has to come first: get_ref throws on a value that is not a string, and the
        // short circuit keeps it from being reached.
        if (!s.is_string() || s.get_ref<const std::string&>().empty()) {
          p.Add(where, "every state must be a non-empty text (found " + Shown(s) + ")");
          continue;
        }
        CheckUnique(p, stateNames, s.get<std::string>(), where, "state");
        group.states.push_back(s.get<std::string>());
      }
    }
    std::string def;
    // Without a "default" the group keeps index 0, its first state. With states "calm" and
    // "storm", a default of "storm" stores 1. The states must be read before this, since the name
    // is looked up among them.
    if (p.ReadString(item, "default", where, def, false, "one of the group's states")) {
      group.defaultState = SoundBank::FindState(group, def);
      if (group.defaultState < 0) {
        p.Add(where, "\"default\" names the state " + Quoted(def) +
                         ", which is not in \"states\": add it there or fix the name");
        // Goes back to the value of a group without a default, so that -1 is not left as a state
        // index. The problem just added still rejects the bank.
        group.defaultState = 0;
      }
    }
    CheckUnique(p, names, group.name, where, "switch group");
    out.push_back(std::move(group));
  }
}

// Needs the finished parameter list, because a bus keeps its volume and low-pass parameters as
// indices into it. Besides checking each bus alone, it adds up their voices for a check across the
// whole list.
void ReadBuses(JsonReader& p, const json& list, const std::vector<SoundBank::Parameter>& params,
               std::vector<SoundBank::Bus>& out) {
  std::vector<std::string> names;
  int64_t totalVoices = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const json& item = list[i];
    const std::string where = ItemPlace("buses", i, item);
    if (!p.RequireObject(item, where)) continue;
    SoundBank::Bus bus;
    p.ReadString(item, "name", where, bus.name, true);
    int64_t voices = 1;
    p.ReadInt(item, "voices", where, voices, false, 1, SoundBank::kMaxVoices,
              "a whole number of voices from 1 to 16");
    bus.voices = static_cast<int>(voices);
    totalVoices += voices;
    bus.volumeParameter = ReadParameterRef(p, item, "volume", where, params);
    bus.lowpassParameter = ReadParameterRef(p, item, "lowpass", where, params);
    CheckUnique(p, names, bus.name, where, "bus");
    out.push_back(std::move(bus));
  }
  // The buses share one pool of voices, so each can be within its own limit and the sum still too
  // high: buses of 8, 6 and 4 voices ask for 18 and are reported. The problem belongs to the list
  // as a whole, hence the place "buses" instead of a single item.
  if (totalVoices > SoundBank::kMaxVoices)
    p.Add("buses", "the buses ask for " + std::to_string(totalVoices) +
                       " voices together; the sequencer has 16: lower some \"voices\"");
}

// Builds the mask of callback kinds a piece may report. Leaving the key out means every kind,
// while an empty list gives mask 0 and so no kind at all. Naming a kind twice changes nothing, as
// the bits are joined with OR.
uint32_t ReadReports(JsonReader& p, const json& item, const std::string& where) {
  const json* v = p.Find(item, "reports", where, false, "a list of callback kinds");
  if (!v) return kAllCallbackKinds;
  const char* expect =
      "\"reports\" must be a list of callback kinds among \"entry\", \"bar\", \"beat\", "
      "\"exit\" and \"finished\"";
  if (!v->is_array()) {
    p.Add(where, std::string(expect) + " (found " + Shown(*v) + ")");
    return kAllCallbackKinds;
  }
  uint32_t mask = 0;
  for (const json& k : *v) {
    // An item that is not text is replaced by its printed form, so the message at the end of the
    // chain can quote what was found.
    const std::string name = k.is_string() ? k.get<std::string>() : Shown(k);
    if (name == "entry")
      mask |= Bit(CallbackKind::Entry);
    else if (name == "bar")
      mask |= Bit(CallbackKind::Bar);
    else if (name == "beat")
      mask |= Bit(CallbackKind::Beat);
    else if (name == "exit")
      mask |= Bit(CallbackKind::Exit);
    else if (name == "finished")
      mask |= Bit(CallbackKind::Finished);
    else
      p.Add(where, std::string(expect) + " (found " + Quoted(name) + ")");
  }
  return mask;
}

// Reads one stem into `stem`. The piece must already hold its beatsPerBar and ticksPerBeat,
// because the pattern's length, and with it the range allowed for every note's tick, is worked out
// from them.
void ReadStem(JsonReader& p, const json& item, const std::string& where,
              const SoundBank::Piece& piece, const std::vector<SoundBank::Parameter>& params,
              SoundBank::Stem& stem) {
  p.ReadString(item, "name", where, stem.name, true);
  stem.parameter = ReadParameterRef(p, item, "parameter", where, params);
  int64_t program = 0;
  p.ReadInt(item, "program", where, program, false, 0, 127,
            "a General MIDI program number from 0 to 127");
  stem.program = static_cast<int>(program);
  p.ReadBool(item, "drums", where, stem.drums);
  double gainDb = 0;
  if (p.ReadNumber(item, "gainDb", where, gainDb, false,
                   "a trim in decibels from -60 to 24, such as -3.5")) {
    // The value is fetched again through item["gainDb"] for the message. On a const json that
    // operator requires the key to exist, so it stays inside the branch where ReadNumber
    // succeeded.
    if (gainDb < -60 || gainDb > 24)
      p.Add(where, "\"gainDb\" must be a trim in decibels from -60 to 24 (found " +
                       Shown(item["gainDb"]) + ")");
    stem.gainDb = static_cast<float>(gainDb);
  }
  int64_t bars = 1;
  p.ReadInt(item, "patternBars", where, bars, false, 1, 64, "a whole number of bars from 1 to 64");
  // With 2 bars of 4 beats and 4 ticks per beat the pattern is 2 * 4 * 4 = 32 ticks, so ticks 0 to
  // 31 are valid. The largest values allowed, 64 * 32 * 96 = 196608, fit an int32_t with room to
  // spare.
  stem.patternTicks = static_cast<int32_t>(bars * piece.beatsPerBar * piece.ticksPerBeat);

  // The key is required, but an empty list passes: such a stem has a pattern length and no notes.
  const json* notes = p.Find(item, "notes", where, true, "a list of [tick, key, length, velocity]");
  if (!notes) return;
  if (!notes->is_array()) {
    p.Add(where, "\"notes\" must be a list of [tick, key, length, velocity] (found " +
                     Shown(*notes) + ")");
    return;
  }
  const std::string noteExpect = "[tick, key, length, velocity] with 0 <= tick < " +
                                 std::to_string(stem.patternTicks) +
                                 " (the pattern's ticks), key 0..127, length >= 1 tick, "
                                 "velocity 1..127";
  for (size_t n = 0; n < notes->size(); ++n) {
    const json& note = (*notes)[n];
    // Array type and size are settled before any field is indexed, and the loop stops at the first
    // field that is not an integer. A number written as 4.0 is a float to the JSON library and is
    // refused.
    bool ok = note.is_array() && note.size() == 4;
    for (size_t f = 0; ok && f < 4; ++f) ok = note[f].is_number_integer();
    if (ok) {
      const int64_t tick = note[0].get<int64_t>(), key = note[1].get<int64_t>();
      const int64_t length = note[2].get<int64_t>(), velocity = note[3].get<int64_t>();
      // These ranges are what make the narrowing casts below lossless. A tick must lie inside the
      // pattern, but a length is not held to the pattern's end, so a note may ring on past the
      // point where the pattern repeats.
      ok = tick >= 0 && tick < stem.patternTicks && key >= 0 && key <= 127 && length >= 1 &&
           length <= 100000 && velocity >= 1 && velocity <= 127;
      // The file's field order differs from the struct's: the file has key before length,
      // SoundBank::Note has length before key. The note [0, 60, 4, 100] becomes tick 0, length 4,
      // key 60, velocity 100. Reordering the members of Note would silently swap values here.
      if (ok)
        stem.notes.push_back({static_cast<int32_t>(tick), static_cast<int32_t>(length),
                              static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
    }
    if (!ok)
      p.Add(where, "note " + std::to_string(n) + " " + Shown(note) + " must be " + noteExpect);
  }
  // The sequencer steps through a pattern with a running note index, so notes have to be in tick
  // order whatever order the file uses. The stable sort keeps notes on the same tick, such as a
  // chord, in file order, which makes the order of their cues repeatable.
  std::stable_sort(
      stem.notes.begin(), stem.notes.end(),
      [](const SoundBank::Note& a, const SoundBank::Note& b) { return a.tick < b.tick; });
}

// Works in two passes: the first reads each piece and derives its cue samples, the second resolves
// endings, which may name a piece further down the list. Buses and parameters must be complete
// beforehand, since pieces store indices into both.
void ReadPieces(JsonReader& p, const json& list, const std::vector<SoundBank::Bus>& buses,
                const std::vector<SoundBank::Parameter>& params,
                std::vector<SoundBank::Piece>& out) {
  std::vector<std::string> names;
  std::vector<std::tuple<size_t, std::string, std::string>> endings;  // piece, name, where
  for (size_t i = 0; i < list.size(); ++i) {
    const json& item = list[i];
    const std::string where = ItemPlace("pieces", i, item);
    if (!p.RequireObject(item, where)) continue;
    SoundBank::Piece piece;
    p.ReadString(item, "name", where, piece.name, true);

    std::string busName;
    if (p.ReadString(item, "bus", where, busName, true, "the name of a bus")) {
      piece.bus = IndexOf(buses, busName);
      if (piece.bus < 0)
        p.Add(where, "\"bus\" names " + Quoted(busName) +
                         ", which is not in \"buses\": add the bus or fix the name");
    }

    double tempo = 0;
    const char* tempoExpect = "a positive number of beats per minute up to 999, such as 100";
    if (p.ReadNumber(item, "tempo", where, tempo, true, tempoExpect)) {
      // The product of a decimal tempo and 1000 can miss the whole number by a tiny binary error,
      // so the check below allows 1e-6 and the value is then rounded. 93.7 gives 93700, while
      // 100.0005 gives 100000.5 and is refused.
      const double milli = tempo * 1000.0;
      if (!(tempo > 0) || tempo > 999.999) {
        p.Add(where, std::string("\"tempo\" must be ") + tempoExpect + " (found " +
                         Shown(item["tempo"]) + ")");
      } else if (std::fabs(milli - std::round(milli)) > 1e-6) {
        p.Add(where, "\"tempo\" " + Shown(item["tempo"]) +
                         " has more than three decimals: round it to a thousandth, the sequencer "
                         "counts tempos in thousandths of a beat per minute");
      } else {
        piece.tempoMilli = static_cast<int64_t>(std::llround(milli));
      }
    }
    // These values stand in for absent optional keys: 4 ticks per beat, entry cue at the very
    // start, no tail. They are 64-bit for ReadInt and the sums below, and are narrowed where the
    // piece's fields are smaller.
    int64_t bpb = 4, tpb = 4, entry = 0, exitCue = 0, tail = 0;
    p.ReadInt(item, "beatsPerBar", where, bpb, true, 1, 32, "a whole number of beats from 1 to 32");
    p.ReadInt(item, "ticksPerBeat", where, tpb, false, 1, 96,
              "a whole number of note ticks per beat from 1 to 96");
    p.ReadInt(item, "entryCueBeats", where, entry, false, 0, kMaxBeats,
              "a whole number of beats from the piece's start, 0 or more");
    // Remembering whether the exit cue was read keeps a missing one, which leaves exitCue at 0,
    // from also being reported as lying before the entry cue.
    const bool haveExit = p.ReadInt(item, "exitCueBeats", where, exitCue, true, 0, kMaxBeats,
                                    "a whole number of beats from the piece's start, after the "
                                    "entry cue");
    p.ReadInt(item, "tailBeats", where, tail, false, 0, kMaxBeats,
              "a whole number of beats after the exit cue, 0 or more");
    p.ReadBool(item, "loop", where, piece.loop);
    std::string resumes;
    if (p.ReadString(item, "resumesAtExit", where, resumes, false, "the name of a bus")) {
      piece.resumesBusAtExit = IndexOf(buses, resumes);
      if (piece.resumesBusAtExit < 0)
        p.Add(where, "\"resumesAtExit\" names " + Quoted(resumes) +
                         ", which is not in \"buses\": add the bus or fix the name");
    }
    piece.reports = ReadReports(p, item, where);
    std::string ending;
    // out.size() is the index this piece is about to get, since nothing between here and the
    // push_back leaves the loop body. The loop counter i would be wrong after a skipped entry that
    // was not an object.
    if (p.ReadString(item, "ending", where, ending, false, "the name of a piece"))
      endings.emplace_back(out.size(), ending, where);
    if (haveExit && exitCue <= entry)
      p.Add(where, "the exit cue (beat " + std::to_string(exitCue) +
                       ") must come after the entry cue (beat " + std::to_string(entry) +
                       "): the active duration would be empty; move \"exitCueBeats\" later");
    // Each value may pass its own limit and the sum still break it: an exit at beat 900000 with a
    // tail of 200000 makes 1100000 beats. The overflow bound stated at kMaxBeats counts on the
    // whole piece staying within the limit.
    if (exitCue + tail > kMaxBeats)
      p.Add(where, "the piece is longer than " + std::to_string(kMaxBeats) +
                       " beats: shorten \"exitCueBeats\" or \"tailBeats\"");
    // These fields have to be filled in before the stems are read, because ReadStem multiplies
    // beatsPerBar and ticksPerBeat into the pattern length.
    piece.beatsPerBar = static_cast<int32_t>(bpb);
    piece.ticksPerBeat = static_cast<int32_t>(tpb);
    piece.entryCueBeats = entry;
    piece.exitCueBeats = exitCue;
    piece.tailBeats = tail;

    const json* stems = p.Find(item, "stems", where, false, "a list of stems");
    if (stems && !stems->is_array()) {
      p.Add(where, "\"stems\" must be a list of stems (found " + Shown(*stems) + ")");
    } else if (stems) {
      // A voice keeps its note progress in arrays of kMaxStems entries, so a piece with more stems
      // would not fit them. The extra stems are still read, so their own problems are listed in
      // the same run.
      if (stems->size() > static_cast<size_t>(SoundBank::kMaxStems))
        p.Add(where, "a piece has at most 8 stems: merge some");
      std::vector<std::string> stemNames;
      for (size_t s = 0; s < stems->size(); ++s) {
        const json& stemItem = (*stems)[s];
        const std::string stemWhere = where + " " + ItemPlace("stems", s, stemItem);
        if (!p.RequireObject(stemItem, stemWhere)) continue;
        SoundBank::Stem stem;
        ReadStem(p, stemItem, stemWhere, piece, params, stem);
        CheckUnique(p, stemNames, stem.name, stemWhere, "stem");
        piece.stems.push_back(std::move(stem));
      }
    }

    // A refused tempo leaves tempoMilli at 0, which RoundedRatio would divide by, so the samples
    // then stay 0. For 120 BPM, entry at beat 4, exit at beat 36 and a tail of 4, a beat is
    // 2880000000 / 120000 = 24000 samples: entry 96000, exit 96000 + 32 * 24000 = 864000, end
    // 960000.
    if (piece.tempoMilli > 0 && exitCue > entry) {
      // Start -> entry is placed from the start; everything after from the entry cue.
      piece.entrySample =
          SoundBank::RoundedRatio(entry * SoundBank::kSamplesPerBeatNumerator, piece.tempoMilli);
      // BeatSample counts from the entry cue and adds entrySample, so entrySample must be set
      // first and beats must be passed relative to the entry, not to the piece's start.
      piece.exitSample = piece.BeatSample(exitCue - entry);
      // A looping piece jumps back at its exit cue, so its end is the exit and any "tailBeats" in
      // the file has no effect on it.
      piece.endSample = piece.loop ? piece.exitSample : piece.BeatSample(exitCue - entry + tail);
      // 60 seconds times 1000, matching the tempo in thousandths: 60000 / 120000 = 0.5 seconds at
      // 120 BPM.
      piece.beatSeconds = static_cast<float>(60000.0 / static_cast<double>(piece.tempoMilli));
    }
    CheckUnique(p, names, piece.name, where, "piece");
    out.push_back(std::move(piece));
  }
  // Endings name pieces anywhere in the list, so they are found once every piece is in.
  for (const auto& [index, name, where] : endings) {
    SoundBank::Piece& piece = out[index];
    for (size_t i = 0; i < out.size(); ++i)
      if (out[i].name == name) piece.ending = static_cast<int>(i);
    if (piece.ending < 0) {
      p.Add(where, "\"ending\" names " + Quoted(name) +
                       ", which is not in \"pieces\": add the piece or fix the name");
    } else if (static_cast<size_t>(piece.ending) == index ||
               out[static_cast<size_t>(piece.ending)].ending >= 0 ||
               out[static_cast<size_t>(piece.ending)].loop) {
      p.Add(where, "\"ending\" " + Quoted(name) +
                       " must be another piece that neither loops nor has an ending of its own");
    }
  }
}

// Reads one action and turns its names into indices, so the bank's switches, buses and pieces must
// already be in place. It returns early once a verb is dealt with or cannot be read further; the
// caller keeps the action either way, and a reported problem rejects the bank as a whole.
void ReadAction(JsonReader& p, const json& item, const std::string& where, const SoundBank& bank,
                SoundBank::Action& action) {
  std::string verb;
  if (!p.ReadString(item, "do", where, verb, true,
                    "one of \"play\", \"pause\", \"resume\" and \"stop\""))
    return;
  if (verb == "pause" || verb == "resume" || verb == "stop") {
    action.kind = verb == "pause"    ? SoundBank::ActionKind::Pause
                  : verb == "resume" ? SoundBank::ActionKind::Resume
                                     : SoundBank::ActionKind::Stop;
    std::string bus;
    if (p.ReadString(item, "bus", where, bus, true, "the name of a bus")) {
      action.bus = bank.FindBus(bus);
      if (action.bus < 0)
        p.Add(where, "\"bus\" names " + Quoted(bus) +
                         ", which is not in \"buses\": add the bus or fix the name");
    }
    if (action.kind == SoundBank::ActionKind::Stop)
      p.ReadBool(item, "ending", where, action.withEndings);
    return;
  }
  if (verb != "play") {
    p.Add(where, "\"do\" must be one of \"play\", \"pause\", \"resume\" and \"stop\" (found " +
                     Quoted(verb) + ")");
    return;
  }
  // Looks up a piece and reports an unknown name. `role` is the key or state that gave the name,
  // so the message points to the right spot when one action names several pieces.
  auto resolvePiece = [&](const std::string& name, const std::string& role) {
    const int index = bank.FindPiece(name);
    if (index < 0)
      p.Add(where, role + " names the piece " + Quoted(name) +
                       ", which is not in \"pieces\": add the piece or fix the name");
    return index;
  };
  // "piece" takes precedence: when it is present the action is a plain Play and a "switch" beside
  // it is not looked at.
  if (item.contains("piece")) {
    action.kind = SoundBank::ActionKind::Play;
    std::string piece;
    if (p.ReadString(item, "piece", where, piece, true, "the name of a piece"))
      action.piece = resolvePiece(piece, "\"piece\"");
    return;
  }
  std::string groupName;
  if (!p.ReadString(item, "switch", where, groupName, false, "the name of a switch group")) {
    // ReadString can fail on a "switch" that is present, and asking for one would then mislead, so
    // this message is kept for the case where the key is absent.
    if (!item.contains("switch"))
      p.Add(where, "a \"play\" needs a \"piece\", or a \"switch\" whose state picks the piece");
    return;
  }
  action.kind = SoundBank::ActionKind::PlayBySwitch;
  action.switchGroup = bank.FindSwitch(groupName);
  if (action.switchGroup < 0) {
    p.Add(where, "\"switch\" names " + Quoted(groupName) +
                     ", which is not in \"switches\": add the group or fix the name");
    // The rest of the function works through the group's states, and -1 would index outside the
    // list of groups.
    return;
  }
  // Each state plays the piece "pieces" maps it to, else "default", else the piece of its name.
  const SoundBank::SwitchGroup& group = bank.switches()[static_cast<size_t>(action.switchGroup)];
  const json* map = p.Find(item, "pieces", where, false, "an object of state: piece");
  if (map && !map->is_object()) {
    p.Add(where, "\"pieces\" must be an object {\"state\": \"piece\", ...}");
    map = nullptr;
  }
  std::string fallback;
  int fallbackPiece = -1;
  if (p.ReadString(item, "default", where, fallback, false, "the name of a piece"))
    fallbackPiece = resolvePiece(fallback, "\"default\"");
  // Checks the map from its own side. The loop below looks up the group's states, so without this
  // a misspelt key would go unnoticed and its state would quietly take the default piece.
  if (map) {
    for (auto it = map->begin(); it != map->end(); ++it)
      if (SoundBank::FindState(group, it.key()) < 0)
        p.Add(where, "\"pieces\" maps " + Quoted(it.key()) + ", which is not a state of " +
                         Quoted(group.name) + ": fix the name");
  }
  // Adds one entry per state, in the group's order, so pieceForState can be indexed by the state's
  // index. With states "calm", "storm" and "night", "pieces" mapping "storm" to "gale" and
  // "default" set to "drift", the result is drift, gale, drift.
  for (const std::string& state : group.states) {
    int piece = -1;
    if (map && map->contains(state)) {
      const json& target = (*map)[state];
      if (target.is_string())
        piece = resolvePiece(target.get<std::string>(), Quoted(state));
      else
        p.Add(where, "\"pieces\"." + state + " must be the name of a piece");
    } else if (fallbackPiece >= 0) {
      piece = fallbackPiece;
    } else {
      // Last choice: a piece with the same name as the state. It is also reached when "default"
      // names an unknown piece, since fallbackPiece is then still -1.
      piece = bank.FindPiece(state);
      if (piece < 0)
        p.Add(where, "the state " + Quoted(state) + " of " + Quoted(group.name) +
                         " picks no piece: map it in \"pieces\", give a \"default\", or add a "
                         "piece of that name");
    }
    // An unresolved state pushes its -1 as well; skipping it would shift the entries of the states
    // after it.
    action.pieceForState.push_back(piece);
  }
}

}  // namespace

// Reads the sections in order of dependency, whatever their order in the file: parameters and
// switches refer to no other list, buses use parameters, pieces use buses and parameters, events
// use switches, buses and pieces. Changing the order would make valid references look unknown.
// Reading goes on after most problems so that one run can list many.
std::optional<SoundBank> SoundBankSchema::Parse(std::string_view text, std::string_view source,
                                                std::vector<std::string>& errors) {
  JsonReader p(std::string(source), errors);
  // The caller's list may already hold messages, so success is judged by whether it grew during
  // this call, not by whether it is empty.
  const size_t before = errors.size();
  json root;
  if (const std::string problem = json_text::Parse(text, root); !problem.empty()) {
    p.Add("JSON", problem + "; fix the file there");
    return std::nullopt;
  }
  if (!root.is_object()) {
    p.Add("top level", "must be an object { \"version\": 1, ... }");
    return std::nullopt;
  }
  SoundBank bank;
  try {
    int64_t version = 0;
    // The range accepts versions above 1 so that a file of version 2 gets the message below, which
    // says what this build reads. An unknown version does not stop the reading, but it does reject
    // the bank.
    if (p.ReadInt(root, "version", "top level", version, true, 1, INT32_MAX,
                  "the bank format version, 1") &&
        version != 1)
      p.Add("top level",
            "\"version\" " + std::to_string(version) + " is not known: this build reads version 1");
    if (const json* l = p.ReadList(root, "parameters", false))
      ReadParameters(p, *l, bank.parameters_);
    if (const json* l = p.ReadList(root, "switches", false)) ReadSwitches(p, *l, bank.switches_);
    if (const json* l = p.ReadList(root, "buses", true))
      ReadBuses(p, *l, bank.parameters_, bank.buses_);
    if (const json* l = p.ReadList(root, "pieces", true))
      ReadPieces(p, *l, bank.buses_, bank.parameters_, bank.pieces_);
    if (const json* l = p.ReadList(root, "events", true)) {
      std::vector<std::string> names;
      for (size_t i = 0; i < l->size(); ++i) {
        const json& item = (*l)[i];
        const std::string where = ItemPlace("events", i, item);
        if (!p.RequireObject(item, where)) continue;
        SoundBank::Event event;
        p.ReadString(item, "name", where, event.name, true);
        const json* actions = p.Find(item, "actions", where, true, "a list of actions");
        if (actions && (!actions->is_array() || actions->empty())) {
          p.Add(where, "\"actions\" must be a non-empty list of actions");
          actions = nullptr;
        }
        // The pointer is tested in the loop condition because it is null when "actions" is missing
        // or was refused above. The event is still added, without actions.
        for (size_t a = 0; actions && a < actions->size(); ++a) {
          const json& actionItem = (*actions)[a];
          const std::string actionWhere = where + " actions[" + std::to_string(a) + "]";
          if (!p.RequireObject(actionItem, actionWhere)) continue;
          SoundBank::Action action;
          ReadAction(p, actionItem, actionWhere, bank, action);
          event.actions.push_back(std::move(action));
        }
        CheckUnique(p, names, event.name, where, "event");
        bank.events_.push_back(std::move(event));
      }
    }
  } catch (const std::exception& e) {
    // The readers check every type before reading it; this is only a safety net.
    p.Add("bank", "unreadable value: " + LogText(e.what(), 120));
  }
  // Every problem recorded since the start counts, including one added by the catch block, so a
  // partly filled bank is not handed out.
  if (errors.size() != before) return std::nullopt;
  return bank;
}

// Fills `text` and returns true, or adds one message naming the path and returns false. A caller
// can therefore stop at false without adding a message of its own.
bool SoundBankSchema::ReadText(const std::string& path, std::string& text,
                               std::vector<std::string>& errors) {
  if (const std::string problem = json_text::ReadFile(path, text); !problem.empty()) {
    errors.push_back(LogText(path, 240) + ": the file " + problem +
                     ": check that it is the game's sound bank and that it is readable");
    return false;
  }
  return true;
}

// The path is also passed on as the source name, so problems inside the text are reported against
// the file they came from.
std::optional<SoundBank> SoundBankSchema::LoadFile(const std::string& path,
                                                   std::vector<std::string>& errors) {
  std::string text;
  if (!ReadText(path, text, errors)) return std::nullopt;
  return Parse(text, path, errors);
}

}  // namespace platform::sound
