#pragma once

#include <string_view>

namespace platform::sound {

// The timing of the shipped sound bank, compiled in: every event, piece, cue, tempo, parameter,
// switch and bus of assets/sound/bank.json, and no sound. When the bank file is missing or
// damaged the engine loads this instead, so the game keeps its beat (entry, beat and exit
// callbacks at the right tempo) and plays on in silence.
class FallbackBank {
 public:
  static std::string_view Json();
};

}  // namespace platform::sound
