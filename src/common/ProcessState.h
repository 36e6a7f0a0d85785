#pragma once

#include <functional>

// The game's process-wide state (static instances, channels, static fields) registers a reset
// here, so that a test can put everything back as at a new process start.
class ProcessState {
 public:
  // Registers a reset. Call from a static object's constructor; the returned value is ignored.
  static int Register(std::function<void()> reset);
  static void ResetAll();
};
