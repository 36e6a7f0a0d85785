#pragma once

#include <chrono>

namespace desktop {

// Keeps the loop at its target rate and measures each frame's real delta.
//
// Without a display nothing throttles presents, so the loop sleeps until each frame's
// deadline itself. Deadlines step by one period from the last one, so a frame that ends a
// little late is made up by the next (60 fps holds on average); a frame later than a whole
// period starts a new schedule at once instead of racing to catch up.
//
// The delta handed to the game is the measured time since the previous frame began, clamped
// to [0, maxDelta]: a window dragged for two seconds does not fire two seconds of physics.
class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FramePacer(double targetFps = 60.0, double maxDelta = 0.25);

  // At the top of each frame: the real delta in seconds since the previous BeginFrame (the
  // first frame gets one period).
  double BeginFrame();
  // After present: sleeps until this frame's deadline (returns at once when it has passed).
  void WaitForDeadline();

  double period() const { return period_; }
  // A new rate from the next frame on (the options' frame-rate cap).
  void SetTargetFps(double targetFps) { period_ = targetFps > 0.0 ? 1.0 / targetFps : 1.0 / 60.0; }
  // When this frame began (BeginFrame) and when the next is due.
  Clock::time_point frameStart() const { return frameStart_; }
  Clock::time_point deadline() const { return deadline_; }
  // Seconds the frame took from BeginFrame until now (the frame's own work).
  double ElapsedInFrame() const;

 private:
  double period_;
  double maxDelta_;
  bool started_ = false;
  Clock::time_point frameStart_;
  Clock::time_point deadline_;
};

}  // namespace desktop
