/*
 * Judges a replay by playing it again without a window and comparing the score and run count it
 * claims with what the re-play produces. Check refuses what cannot be played, steps a
 * HeadlessRunner to its end or the time limit, and collects the score through the leaderboard's
 * submit hook. That hook and the state ResetProcess clears belong to the whole process, and Check
 * does not call ResetProcess itself.
 */
#include "app/run/ReplayCheck.h"

#include <chrono>
#include <utility>

#include "app/run/HeadlessRunner.h"
#include "app/run/ReplayPlayer.h"
#include "common/ProcessState.h"
#include "engine/Camera.h"
#include "engine/SortingLayers.h"
#include "platform/GameConfig.h"
#include "platform/Services.h"
#include "platform/ads/AdService.h"
#include "platform/leaderboard/LeaderboardService.h"
#include "platform/preferences/Preferences.h"

void ReplayCheck::ResetProcess() {
  ProcessState::ResetAll();
  engine::SortingLayers::Reset();
  engine::Camera::ResetScreenSize();
  platform::Services::Reset();
  platform::ads::AdServices::Reset();
  platform::LeaderboardService::Reset();
  platform::GameConfig::Reset();
  platform::Preferences::Reset();
}

ReplayVerdict ReplayCheck::Check(std::unique_ptr<Replay> replay, double maxWallSeconds) {
  ReplayVerdict v;
  if (!replay) {
    v.problem = "no replay";
    return v;
  }
  if (std::string why = ReplayPlayer::Unplayable(*replay); !why.empty()) {
    v.problem = "this replay cannot be played here: " + why;
    return v;
  }
  // Copied now because the replay is moved into the runner below.
  const Replay::Result claimed = replay->result;
  AppOptions options;
  options.headless = true;
  // What the run earned is what it submitted: the new best scores its own runs reached (a best
  // score in the replay's starting progress only keeps lower scores from being submitted).
  int64_t submitted = 0;
  // The hook writes to a local by reference, so it must be removed before this function returns.
  // Each submission replaces the one before, so the last counts.
  platform::LeaderboardService::SetSubmitHook(
      [&submitted](int score, std::string_view) { submitted = score; });
  HeadlessRunner runner(options);
  runner.UseReplay(std::move(replay));
  runner.Begin();
  using Clock = std::chrono::steady_clock;
  // A limit of 0 or less becomes 1e9 seconds, in effect none.
  const Clock::time_point until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(maxWallSeconds > 0 ? maxWallSeconds : 1e9));
  bool timedOut = false;
  for (uint64_t frame = 0; runner.StepFrame(); ++frame) {
    // The clock is read every 256 frames: a few microseconds of game in between.
    if ((frame & 255) == 255 && Clock::now() > until) {
      timedOut = true;
      break;
    }
  }
  // Called after a timeout as well, so the verdict carries a summary in that case too.
  v.summary = runner.Finish();
  platform::LeaderboardService::SetSubmitHook(nullptr);
  if (timedOut) {
    v.problem = "its re-play took longer than " + std::to_string(maxWallSeconds) + " s";
    return v;
  }
  if (v.summary.ending == "diverged") {
    v.problem = "it does not fit this game: its re-play diverged from it";
    return v;
  }
  // From here the re-play counts as played even if the claims turn out wrong; `matches` is set
  // only when they hold.
  v.played = true;
  v.score = submitted;
  // The score is compared first, so a replay wrong in both reports only the score. A claim of 0
  // runs is not checked.
  if (claimed.score != v.score) {
    v.problem = "it claims a score of " + std::to_string(claimed.score) +
                " and its re-play earns " + std::to_string(v.score);
  } else if (claimed.runs > 0 && claimed.runs != v.summary.runs.size()) {
    v.problem = "it claims " + std::to_string(claimed.runs) + " runs and its re-play plays " +
                std::to_string(v.summary.runs.size());
  } else {
    v.matches = true;
  }
  return v;
}
