#pragma once

#include <cstdint>

namespace engine {
class World;
}

// What the page changes in the game's scenes: a web app has no Quit (the browser or the phone
// closes it), so the menu's Quit button is taken away, once per load of the menu, after the
// frame that loaded it. The page does it after each of its frames, and a re-play of a replay the
// page recorded does the same after the same frames: a tap where the button would be presses
// nothing in either (played as a window's replay, it would quit).
class PageMenu {
 public:
  static constexpr const char* kRecordedBy = "page";
  void AfterFrame(engine::World& world);

 private:
  uint64_t hiddenForLoad_ = ~uint64_t{0};
};
