/*
 * Stamps each frame's start and keeps a running deadline; BeginFrame sets both, so it comes before
 * WaitForDeadline or ElapsedInFrame in a frame.
 */
#include "app/desktop/FramePacer.h"

#include <algorithm>
#include <thread>

namespace desktop {

FramePacer::FramePacer(double targetFps, double maxDelta)
    : period_(targetFps > 0.0 ? 1.0 / targetFps : 1.0 / 60.0), maxDelta_(maxDelta) {}

double FramePacer::BeginFrame() {
  const Clock::time_point now = Clock::now();
  const auto step =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period_));
  if (!started_) {
    started_ = true;
    frameStart_ = now;
    deadline_ = now + step;
    return period_;
  }
  const double delta = std::chrono::duration<double>(now - frameStart_).count();
  frameStart_ = now;
  // Stepping from the old deadline, not from now, absorbs small delays: with a 16.7 ms period, a
  // frame begun 5 ms after the last deadline has 11.7 ms left.
  deadline_ += step;
  if (deadline_ < now) deadline_ = now + step;  // more than a period late: start afresh
  return std::clamp(delta, 0.0, maxDelta_);
}

void FramePacer::WaitForDeadline() {
  if (Clock::now() < deadline_) std::this_thread::sleep_until(deadline_);
}

double FramePacer::ElapsedInFrame() const {
  return std::chrono::duration<double>(Clock::now() - frameStart_).count();
}

}  // namespace desktop
