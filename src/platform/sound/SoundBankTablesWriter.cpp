// Writes a bank as the C++ tables of SoundBankTables (the build-time tool's output).
#include <cstdio>
#include <string>

#include "platform/sound/SoundBankTables.h"

namespace platform::sound {
namespace {

// A string literal with its length ("..."sv), every byte outside printable ASCII as a
// three-digit octal escape so that no digit after it can extend it.
std::string Text(std::string_view s) {
  // The question mark is escaped as well, so that two in a row cannot start a trigraph under a
  // compiler that still honours them.
  std::string out = "\"";
  for (const char c : s) {
    // Plain char may be signed. Without the cast, byte 0xC3 could be negative and print as a long
    // octal number; as 195 it becomes \303, and a newline becomes \012.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || c == '?') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      // A backslash, three digits and the terminating null take five of the eight characters.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      out += escape;
    }
  }
  // The sv suffix keeps the literal's full length, even past a null byte. It compiles only because
  // Write puts the string_view_literals directive ahead of the tables.
  return out + "\"sv";
}

// A float exactly, as a hexadecimal literal: 100 is 0x1.9p+6f.
std::string Exact(float f) {
  // Widening a float to double loses nothing, and hexadecimal digits spell its bits without
  // decimal rounding: -6 is -0x1.8p+2f. The closing f makes the literal a float again.
  char text[48];
  std::snprintf(text, sizeof text, "%af", static_cast<double>(f));
  return text;
}

// Taking int64_t lets one function print the signed and unsigned 32-bit fields as well as the
// 64-bit ones, with no change of value.
std::string N(int64_t n) {
  return std::to_string(n);
}

// The names rely on the alias K that Write emits. A new action kind needs its own case here, as
// any value not listed is written as Play by the last line.
const char* KindName(SoundBank::ActionKind kind) {
  switch (kind) {
    case SoundBank::ActionKind::Play:
      return "K::Play";
    case SoundBank::ActionKind::PlayBySwitch:
      return "K::PlayBySwitch";
    case SoundBank::ActionKind::Pause:
      return "K::Pause";
    case SoundBank::ActionKind::Resume:
      return "K::Resume";
    case SoundBank::ActionKind::Stop:
      return "K::Stop";
  }
  return "K::Play";
}

// One table: `type name[] = { rows };`, or nothing when it has no rows (a C++ array cannot be
// empty); `Span` names it in the image, or {} for the empty one.
struct Table {
  std::string type, name, rows;
  // Also the index the next row will get. Write reads it before adding a run's rows to learn where
  // that run starts.
  size_t count = 0;

  void Row(const std::string& row) {
    rows += "    " + row + ",\n";
    ++count;
  }
  void WriteTo(std::ostream& out) const {
    if (count) out << "constexpr " << type << " " << name << "[] = {\n" << rows << "};\n";
  }
  std::string Span() const { return count ? name : "{}"; }
};

}  // namespace

// Collects all rows in memory first and prints them at the end, because a parent row needs the
// start and length of its runs, and the rows of several tables are gathered in the same nested
// loops.
void SoundBankTables::Write(const SoundBank* bank, std::ostream& out) {
  out << "// Made by the build from the compiled-in sound bank (SoundBankTablesTool, see\n"
         "// src/platform/CMakeLists.txt): edit assets/sound/bank.json, never this file.\n"
         "#include \"platform/sound/SoundBankTables.h\"\n\n"
         "namespace platform::sound {\n";
  if (!bank) {
    out << "\n// The shipped bank did not read cleanly: the game reads it in full, with its "
           "messages.\n"
           "const SoundBankTables::Image* SoundBankTables::Shipped() {\n  return nullptr;\n}\n\n"
           "}  // namespace platform::sound\n";
    return;
  }
  // The type names use the alias T, which is emitted ahead of the tables.
  Table parameters{"T::ParameterRow", "kParameters", {}}, states{"std::string_view", "kStates", {}};
  Table switches{"T::SwitchRow", "kSwitches", {}}, buses{"T::BusRow", "kBuses", {}};
  Table notes{"SoundBank::Note", "kNotes", {}}, stems{"T::StemRow", "kStems", {}};
  Table pieces{"T::PieceRow", "kPieces", {}}, pieceForState{"int", "kPieceForState", {}};
  Table actions{"T::ActionRow", "kActions", {}}, events{"T::EventRow", "kEvents", {}};

  for (const SoundBank::Parameter& p : bank->parameters())
    parameters.Row("{.name = " + Text(p.name) + ", .min = " + Exact(p.min) +
                   ", .max = " + Exact(p.max) + ", .defaultValue = " + Exact(p.defaultValue) + "}");
  for (const SoundBank::SwitchGroup& g : bank->switches()) {
    // Must be read before the group's states are added. Two groups with 3 and 2 states get
    // firstState 0 and 3; a group with none gets the current end and a count of 0.
    const size_t first = states.count;
    for (const std::string& s : g.states) states.Row(Text(s));
    switches.Row("{.name = " + Text(g.name) + ", .firstState = " + N(int64_t(first)) +
                 ", .stateCount = " + N(int64_t(g.states.size())) +
                 ", .defaultState = " + N(g.defaultState) + "}");
  }
  for (const SoundBank::Bus& b : bank->buses())
    buses.Row("{.name = " + Text(b.name) + ", .voices = " + N(b.voices) + ", .volumeParameter = " +
              N(b.volumeParameter) + ", .lowpassParameter = " + N(b.lowpassParameter) + "}");
  for (const SoundBank::Piece& p : bank->pieces()) {
    // Only this piece's stems are added before its own row is written, so they form one unbroken
    // run. If the first piece has two stems with 10 and 4 notes, they get firstNote 0 and 10; the
    // next piece then starts at stem 2 and note 14.
    const size_t firstStem = stems.count;
    for (const SoundBank::Stem& s : p.stems) {
      // The note rows below have no field names, so their four values must stay in the order in
      // which SoundBank::Note declares its fields.
      const size_t firstNote = notes.count;
      // {tick, lengthTicks, key, velocity}: the bulk of the file, so without field names.
      for (const SoundBank::Note& n : s.notes)
        notes.Row("{" + N(n.tick) + ", " + N(n.lengthTicks) + ", " + N(n.key) + ", " +
                  N(n.velocity) + "}");
      stems.Row("{.name = " + Text(s.name) + ", .parameter = " + N(s.parameter) +
                ", .program = " + N(s.program) + ", .drums = " + (s.drums ? "true" : "false") +
                ", .gainDb = " + Exact(s.gainDb) + ", .patternTicks = " + N(s.patternTicks) +
                ", .firstNote = " + N(int64_t(firstNote)) +
                ", .noteCount = " + N(int64_t(s.notes.size())) + "}");
    }
    // Designated initializers must follow the order of declaration in PieceRow. A new field has to
    // be added to the row type, to this text and to Build; if left out here, it would take the row
    // type's default. The u after `reports` makes that literal unsigned.
    pieces.Row(
        "{.name = " + Text(p.name) + ", .bus = " + N(p.bus) + ", .tempoMilli = " + N(p.tempoMilli) +
        ", .beatsPerBar = " + N(p.beatsPerBar) + ", .ticksPerBeat = " + N(p.ticksPerBeat) +
        ", .entryCueBeats = " + N(p.entryCueBeats) + ", .exitCueBeats = " + N(p.exitCueBeats) +
        ", .tailBeats = " + N(p.tailBeats) + ", .loop = " + (p.loop ? "true" : "false") +
        ", .resumesBusAtExit = " + N(p.resumesBusAtExit) + ", .reports = " + N(p.reports) +
        "u, .ending = " + N(p.ending) + ", .firstStem = " + N(int64_t(firstStem)) +
        ", .stemCount = " + N(int64_t(p.stems.size())) + ", .entrySample = " + N(p.entrySample) +
        ", .exitSample = " + N(p.exitSample) + ", .endSample = " + N(p.endSample) +
        ", .beatSeconds = " + Exact(p.beatSeconds) + "}");
  }
  for (const SoundBank::Event& e : bank->events()) {
    const size_t firstAction = actions.count;
    for (const SoundBank::Action& a : e.actions) {
      // The same scheme one level down: the start is taken before this action's pieces are added,
      // so the run holds that action's entries alone.
      const size_t first = pieceForState.count;
      for (const int piece : a.pieceForState) pieceForState.Row(N(piece));
      // The std::string is needed because the literal and KindName's result are both character
      // pointers, which cannot be added together.
      actions.Row(std::string("{.kind = ") + KindName(a.kind) + ", .piece = " + N(a.piece) +
                  ", .bus = " + N(a.bus) + ", .switchGroup = " + N(a.switchGroup) +
                  ", .firstPieceForState = " + N(int64_t(first)) +
                  ", .pieceForStateCount = " + N(int64_t(a.pieceForState.size())) +
                  ", .withEndings = " + (a.withEndings ? "true" : "false") + "}");
    }
    events.Row("{.name = " + Text(e.name) + ", .firstAction = " + N(int64_t(firstAction)) +
               ", .actionCount = " + N(int64_t(e.actions.size())) + "}");
  }

  // The unnamed namespace keeps the tables and the short aliases private to the generated source.
  out << "namespace {\n\n"
         "using namespace std::string_view_literals;\n"
         "using T = SoundBankTables;\n"
         "using K = SoundBank::ActionKind;\n\n";
  // Rows refer to each other by index, not by address, so the tables could come in another order,
  // but each must precede kImage, which names them.
  const Table* all[] = {&parameters, &states,        &switches, &buses,   &notes,
                        &stems,      &pieceForState, &pieces,   &actions, &events};
  for (const Table* t : all) t->WriteTo(out);
  // The fields follow the order of declaration in Image, as designated initializers require. A
  // table without rows was not printed, so its span is written as {} instead of a missing name.
  // kImage has static storage, so the pointer Shipped() returns stays valid for the whole run.
  out << "\nconstexpr T::Image kImage{\n"
      << "    .parameters = " << parameters.Span() << ",\n"
      << "    .states = " << states.Span() << ",\n"
      << "    .switches = " << switches.Span() << ",\n"
      << "    .buses = " << buses.Span() << ",\n"
      << "    .notes = " << notes.Span() << ",\n"
      << "    .stems = " << stems.Span() << ",\n"
      << "    .pieces = " << pieces.Span() << ",\n"
      << "    .pieceForState = " << pieceForState.Span() << ",\n"
      << "    .actions = " << actions.Span() << ",\n"
      << "    .events = " << events.Span() << ",\n"
      << "};\n\n"
         "}  // namespace\n\n"
         "const SoundBankTables::Image* SoundBankTables::Shipped() {\n"
         "  return &kImage;\n"
         "}\n\n"
         "}  // namespace platform::sound\n";
}

}  // namespace platform::sound
