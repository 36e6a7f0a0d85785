#pragma once

#include "engine/Component.h"

// The game-over and pause screen. For now only the global pause flag: set together with a
// global time scale of 0 on a loss, at game over and on pause. While it is set the life bar
// does not drain and the score ignores misses.
class GameOver : public engine::Component {
 public:
  static bool ispaused;

  static bool GetPaused() { return ispaused; }
  static void TogglePause(bool paused) { ispaused = paused; }
};
