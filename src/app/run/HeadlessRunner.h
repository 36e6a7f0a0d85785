#pragma once

#include "app/run/AppOptions.h"
#include "app/run/RunSummary.h"

// The game with no window and no sound device, on a virtual clock at a fixed frame rate, as
// fast as the CPU allows. The autoplay player drives it through the real input path; the run
// ends at its first loss, when --minutes of game time have passed, or when the game quits.
class HeadlessRunner {
 public:
  // Without --minutes a run is bounded by this much game time.
  static constexpr double kDefaultMinutes = 30.0;

  explicit HeadlessRunner(AppOptions options);
  RunSummary Run();

 private:
  AppOptions options_;
};
