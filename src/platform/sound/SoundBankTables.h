#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>

#include "platform/sound/SoundBank.h"

namespace platform::sound {

// The shipped sound bank as C++ tables, prepared when the game is built. Reading 180 KB of
// bank JSON costs about 43 M instructions (every note is a four-number JSON list); copying the
// same bank out of constant tables costs well under 1 M.
//
// The tables are not a second description of the bank's rules: the build-time tool
// (SoundBankTablesTool.cpp) reads the compiled-in bank (FallbackBank) with SoundBankSchema,
// the very reader the game uses for any other file, and writes what it read, field by field,
// derived samples included. The game takes them only for a bank file whose bytes are those of
// the compiled-in copy; a changed file goes through the full reader with all its messages.
//
// Lists of variable length (a group's states, a stem's notes, ...) are runs of one flat table:
// `first` is the index of the run's first row and `count` its length.
class SoundBankTables {
 public:
  struct ParameterRow {
    std::string_view name;
    float min = 0;
    float max = 0;
    float defaultValue = 0;
  };
  struct SwitchRow {
    std::string_view name;
    uint32_t firstState = 0;
    uint32_t stateCount = 0;
    int defaultState = 0;
  };
  struct BusRow {
    std::string_view name;
    int voices = 1;
    int volumeParameter = -1;
    int lowpassParameter = -1;
  };
  struct StemRow {
    std::string_view name;
    int parameter = -1;
    int program = 0;
    bool drums = false;
    float gainDb = 0;
    int32_t patternTicks = 0;
    uint32_t firstNote = 0;
    uint32_t noteCount = 0;
  };
  struct PieceRow {
    std::string_view name;
    int bus = -1;
    int64_t tempoMilli = 0;
    int32_t beatsPerBar = 4;
    int32_t ticksPerBeat = 4;
    int64_t entryCueBeats = 0;
    int64_t exitCueBeats = 0;
    int64_t tailBeats = 0;
    bool loop = false;
    int resumesBusAtExit = -1;
    uint32_t reports = 0;
    int ending = -1;
    uint32_t firstStem = 0;
    uint32_t stemCount = 0;
    int64_t entrySample = 0;
    int64_t exitSample = 0;
    int64_t endSample = 0;
    float beatSeconds = 0;
  };
  struct ActionRow {
    SoundBank::ActionKind kind = SoundBank::ActionKind::Play;
    int piece = -1;
    int bus = -1;
    int switchGroup = -1;
    uint32_t firstPieceForState = 0;
    uint32_t pieceForStateCount = 0;
    bool withEndings = false;
  };
  struct EventRow {
    std::string_view name;
    uint32_t firstAction = 0;
    uint32_t actionCount = 0;
  };

  // One bank's tables.
  struct Image {
    std::span<const ParameterRow> parameters;
    std::span<const std::string_view> states;
    std::span<const SwitchRow> switches;
    std::span<const BusRow> buses;
    std::span<const SoundBank::Note> notes;
    std::span<const StemRow> stems;
    std::span<const PieceRow> pieces;
    std::span<const int> pieceForState;
    std::span<const ActionRow> actions;
    std::span<const EventRow> events;
  };

  // The shipped bank's tables (the generated ShippedBankTables.cpp), or null when that bank
  // did not read cleanly when the game was built: then every load takes the full reader,
  // which reports the bank's problems as it always does.
  static const Image* Shipped();

  // The bank the tables hold. The tables come from Write, so every run lies inside its table.
  static SoundBank Build(const Image& image);

  // Writes `bank` as a C++ source file defining Shipped() (the build-time tool's output);
  // with no bank, one whose Shipped() returns null.
  static void Write(const SoundBank* bank, std::ostream& out);
};

}  // namespace platform::sound
