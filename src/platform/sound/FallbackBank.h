#pragma once

#include <string_view>

namespace platform::sound {

// The shipped sound bank, compiled in: the bytes of assets/sound/bank.json, copied into the
// build when it is configured (src/platform/CMakeLists.txt), so the two are always the same.
// When the bank file beside the game is missing or damaged the engine loads this instead, so
// the game keeps its beat and its music.
class FallbackBank {
 public:
  static std::string_view Json();
};

}  // namespace platform::sound
