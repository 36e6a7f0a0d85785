// The shipped bank from its prepared tables, and the bank file's loading that takes them.
#include "platform/sound/SoundBankTables.h"

#include "platform/sound/FallbackBank.h"
#include "platform/sound/SoundBankSchema.h"

namespace platform::sound {
namespace {

// Returns a view into the table, copying nothing. `first + count` must not exceed the table's
// size: that is a precondition of subspan, not something it reports. An empty run may start at the
// table's very end, so a last row with no children (first 5, count 0 in a table of 5) is valid.
template <class Row>
std::span<const Row> Run(std::span<const Row> table, uint32_t first, uint32_t count) {
  return table.subspan(first, count);
}

}  // namespace

// Copies the rows in table order, so row i becomes element i. The indexes stored in rows (a
// piece's bus, an action's piece, -1 for none) therefore hold in the bank without translation.
SoundBank SoundBankTables::Build(const Image& image) {
  SoundBank bank;
  bank.parameters_.reserve(image.parameters.size());
  for (const ParameterRow& row : image.parameters)
    bank.parameters_.push_back({std::string(row.name), row.min, row.max, row.defaultValue});

  bank.switches_.reserve(image.switches.size());
  for (const SwitchRow& row : image.switches) {
    SoundBank::SwitchGroup& group = bank.switches_.emplace_back();
    group.name = row.name;
    for (std::string_view state : Run(image.states, row.firstState, row.stateCount))
      group.states.emplace_back(state);
    group.defaultState = row.defaultState;
  }

  bank.buses_.reserve(image.buses.size());
  for (const BusRow& row : image.buses)
    bank.buses_.push_back(
        {std::string(row.name), row.voices, row.volumeParameter, row.lowpassParameter});

  bank.pieces_.reserve(image.pieces.size());
  for (const PieceRow& row : image.pieces) {
    SoundBank::Piece& piece = bank.pieces_.emplace_back();
    piece.name = row.name;
    piece.bus = row.bus;
    piece.tempoMilli = row.tempoMilli;
    piece.beatsPerBar = row.beatsPerBar;
    piece.ticksPerBeat = row.ticksPerBeat;
    piece.entryCueBeats = row.entryCueBeats;
    piece.exitCueBeats = row.exitCueBeats;
    piece.tailBeats = row.tailBeats;
    piece.loop = row.loop;
    piece.resumesBusAtExit = row.resumesBusAtExit;
    piece.reports = row.reports;
    piece.ending = row.ending;
    // The sample positions and beatSeconds were derived when the tables were made and are copied
    // here, not worked out again from tempo and cues.
    piece.entrySample = row.entrySample;
    piece.exitSample = row.exitSample;
    piece.endSample = row.endSample;
    piece.beatSeconds = row.beatSeconds;
    piece.stems.reserve(row.stemCount);
    for (const StemRow& s : Run(image.stems, row.firstStem, row.stemCount)) {
      SoundBank::Stem& stem = piece.stems.emplace_back();
      stem.name = s.name;
      stem.parameter = s.parameter;
      stem.program = s.program;
      stem.drums = s.drums;
      stem.gainDb = s.gainDb;
      stem.patternTicks = s.patternTicks;
      const auto notes = Run(image.notes, s.firstNote, s.noteCount);
      // The note table already holds SoundBank::Note values, so a whole run is copied at once with
      // no conversion per field.
      stem.notes.assign(notes.begin(), notes.end());
    }
  }

  bank.events_.reserve(image.events.size());
  for (const EventRow& row : image.events) {
    SoundBank::Event& event = bank.events_.emplace_back();
    event.name = row.name;
    event.actions.reserve(row.actionCount);
    for (const ActionRow& a : Run(image.actions, row.firstAction, row.actionCount)) {
      SoundBank::Action& action = event.actions.emplace_back();
      action.kind = a.kind;
      action.piece = a.piece;
      action.bus = a.bus;
      action.switchGroup = a.switchGroup;
      action.withEndings = a.withEndings;
      // An action with no pieces per state has a count of 0 and gets an empty list.
      const auto states = Run(image.pieceForState, a.firstPieceForState, a.pieceForStateCount);
      action.pieceForState.assign(states.begin(), states.end());
    }
  }
  return bank;
}

// An unreadable file ends here with ReadText's line in `errors`. The text comparison runs only
// when Shipped() gives tables, so a null image falls through to the parser.
std::optional<SoundBank> SoundBank::LoadFile(const std::string& path,
                                             std::vector<std::string>& errors) {
  std::string text;
  if (!SoundBankSchema::ReadText(path, text, errors)) return std::nullopt;
  // Comparing 180 KB is a few tens of thousands of instructions; a bank that differs in any
  // byte, even a space, is read in full.
  if (const SoundBankTables::Image* shipped = SoundBankTables::Shipped();
      shipped && text == FallbackBank::Json())
    return SoundBankTables::Build(*shipped);
  // Passing the path as the source makes each problem name the file that was loaded.
  return SoundBankSchema::Parse(text, path, errors);
}

}  // namespace platform::sound
