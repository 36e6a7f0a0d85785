#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/run/Replay.h"
#include "app/run/RunSummary.h"

// Plays a replay again in this process, headless, and says whether the run it records earns
// what it claims: the last new best score its runs submitted to the leaderboard (0 when none),
// and the runs it finished. What the service and `beatsweep-leaderboard verify` rank by.
struct ReplayVerdict {
  bool played = false;   // the replay could be played to its end in this build
  bool matches = false;  // ...and the re-play earned exactly what the replay claims
  int64_t score = 0;     // the last new best the re-play submitted (0 when none)
  RunSummary summary;    // the re-play's
  // When !matches: one line, "the replay claims a score of 2061 and its re-play earns 1990".
  std::string problem;
};

class ReplayCheck {
 public:
  // Puts the game's process-wide state back as at a new process start: a process that checks
  // many replays calls it before each.
  static void ResetProcess();
  // Plays `replay` to its last frame, or until `maxWallSeconds` of wall-clock time have
  // passed (0: no bound), and compares.
  static ReplayVerdict Check(std::unique_ptr<Replay> replay, double maxWallSeconds = 0);
};
