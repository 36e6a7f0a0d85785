/*
 * Drives the game through Begin, repeated StepFrame and Finish, with no window. StepFrame picks
 * one of three ways to make a frame: playing back a given replay, showing a run the player asked
 * to watch, or live play by the autoplayer. Live play and watching take turns in session_, router_
 * and sink_, and each swap tears the old set down completely before building the next. A null
 * session_ means there is nothing to step, which covers a failed start as well as a finished run.
 * The summary lives outside the sessions, so what RunObserver has counted outlasts a swap.
 */
#include "app/run/HeadlessRunner.h"

#include "app/run/AutoPlayer.h"
#include "app/run/GameSession.h"
#include "app/run/MenuPilot.h"
#include "app/run/Replay.h"
#include "app/run/ReplayCheck.h"
#include "app/run/ReplayPlayer.h"
#include "app/run/ReplayRecorder.h"
#include "app/run/ReplayWatch.h"
#include "app/run/RouterSink.h"
#include "app/run/RunObserver.h"
#include "common/Trace.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/ui/UiInputRouter.h"
#include "game/run/GameManager.h"
#include "platform/SafeFile.h"

namespace {
constexpr engine::LogTopic kLog{"headless"};
}  // namespace

HeadlessRunner::HeadlessRunner(AppOptions options) : options_(std::move(options)) {}
// Finish clears session_, so a run that was already finished is not torn down twice.
HeadlessRunner::~HeadlessRunner() {
  if (session_) Finish();
}

RunSummary HeadlessRunner::Run() {
  Begin();
  while (StepFrame()) {
  }
  return Finish();
}

// Takes effect only when called before Begin, which then ignores --replay's path.
void HeadlessRunner::UseReplay(std::unique_ptr<Replay> replay) {
  replay_ = std::move(replay);
}

void HeadlessRunner::Begin() {
  summary_ = RunSummary{};
  if (!options_.replayPath.empty() && !replay_) {
    auto loaded = std::make_unique<Replay>();
    replayProblem_ = ReplayPlayer::Load(options_.replayPath, *loaded);
    if (!replayProblem_.empty()) {
      kLog.Error(replayProblem_);
      // Returning before a session exists makes StepFrame stop at once and Finish hand back this
      // summary unchanged.
      summary_.ending = kReplayUnusable;
      return;
    }
    replay_ = std::move(loaded);
  }
  if (replay_) {
    BeginReplay();
    return;
  }
  summary_.skill = options_.autoplay.empty() ? "idle" : options_.autoplay;
  summary_.seed = options_.seed;
  AutoPlayer::Skill skill = AutoPlayer::Skill::Idle;
  AutoPlayer::ParseSkill(summary_.skill, skill);
  dt_ = 1.0 / options_.fps;
  // Zero or negative minutes mean the default: 30 minutes gives a limit of 1800 seconds of game
  // time.
  limit_ = (options_.minutes > 0 ? options_.minutes : kDefaultMinutes) * 60.0;

  if (!options_.tracePath.empty()) Trace::Open(options_.tracePath.c_str());
  wallStart_ = std::chrono::steady_clock::now();
  MenuPilot::Configure({options_.shop, options_.freeCoins});
  player_ = std::make_unique<AutoPlayer>(skill, options_.seed);
  AutoPlayer::ParseAtOffer(options_.continueChoice, player_->screens().atOffer);
  player_->screens().skipVideos = options_.ads == "skip";
  player_->screens().anotherRun = options_.runs > 1;
  // A shopper goes back to the menu after each run, where the shop is.
  player_->screens().toMenu = !options_.shop.empty();
  watch_ = std::make_unique<ReplayWatch>();
  // With no session, Finish returns early and never reaches its own Trace::Close, so the trace is
  // closed here.
  if (!StartLive()) Trace::Close();
}

bool HeadlessRunner::StartLive() {
  session_ = std::make_unique<GameSession>(options_);
  if (!session_->usable()) {
    // Its one error line is out; there is nothing to play.
    summary_.ending = RunSummary::kNoDataFolder;
    session_.reset();
    return false;
  }
  // Each object is built on the one before: the router takes the world, the sink takes the router,
  // and the recorder takes both session and router.
  router_ = std::make_unique<engine::UiInputRouter>(session_->world());
  sink_ = std::make_unique<RouterSink>(*router_);
  observer_ = std::make_unique<RunObserver>(summary_);
  recorder_ = std::make_unique<ReplayRecorder>(
      *session_, *router_,
      ReplayRecorder::Start{"headless", summary_.skill, options_.seed, options_.noIntro});
  recorder_->KeepBestRuns(session_->dataFolder());
  session_->Start();
  return true;
}

// Releases things in the reverse of their dependencies, so nothing outlives the world or router it
// was given. The autoplayer and watch_ stay, as they are needed once the live game returns.
void HeadlessRunner::StopLive() {
  // The live recording ends here (the best runs were kept as they came); what the summary
  // counted stays.
  recorder_.reset();
  observer_.reset();
  sink_.reset();
  router_.reset();
  session_.reset();  // flushes the progress
  ReplayCheck::ResetProcess();
}

void HeadlessRunner::StartWatching() {
  // The live session must be gone before the next is made: its destructor sets the process-wide
  // service pointers to null, which would wipe out those the new session had just installed. No
  // observer or recorder is made for watching, so watched frames add nothing to the summary or a
  // recording.
  StopLive();
  session_ = std::make_unique<GameSession>(options_, &watch_->replay());
  router_ = std::make_unique<engine::UiInputRouter>(session_->world());
  sink_ = std::make_unique<RouterSink>(*router_);
  watch_->Begin(session_->world(), *router_, nullptr);
  session_->Start();
}

// Frame lengths come from the watched replay, not from dt_. When it has no more frames, the live
// game is rebuilt within the same step; if its data folder can no longer be used, the whole run
// ends here.
bool HeadlessRunner::StepWatchFrame() {
  double delta = 0;
  if (watch_->BeforeFrame(delta)) {
    session_->world().Frame(delta);
    return true;
  }
  watch_->End();
  sink_.reset();
  router_.reset();
  session_.reset();  // in memory only: nothing to keep
  ReplayCheck::ResetProcess();
  if (!StartLive()) return false;
  // The menu is not up until the new session has run a frame, so StepFrame opens the board after
  // its next live frame.
  reopenBoard_ = true;
  return true;
}

void HeadlessRunner::BeginReplay() {
  summary_.skill = replay_->player.empty() ? "idle" : replay_->player;
  summary_.seed = replay_->seed;
  limit_ = replay_->Seconds();
  if (!options_.tracePath.empty()) Trace::Open(options_.tracePath.c_str());
  wallStart_ = std::chrono::steady_clock::now();
  session_ = std::make_unique<GameSession>(options_, replay_.get());
  router_ = std::make_unique<engine::UiInputRouter>(session_->world());
  playback_ = std::make_unique<ReplayPlayer>(*replay_, session_->world(), *router_, nullptr);
  observer_ = std::make_unique<RunObserver>(summary_);
  session_->Start();
}

// Divergence is checked both before and after the frame, because either the recorded input or its
// outcome may fail to match. The done() check ends the run right after the last frame instead of
// waiting for another step.
bool HeadlessRunner::StepReplayFrame() {
  engine::World& world = session_->world();
  double delta = 0;
  if (!playback_->BeforeFrame(delta)) {
    summary_.ending = playback_->diverged() ? "diverged" : replay_->result.ending;
    return false;
  }
  world.Frame(delta);
  if (GameManager::gameManager) observer_->Attach();
  observer_->AfterFrame();
  if (playback_->diverged()) {
    kLog.Error(playback_->divergence());
    summary_.ending = "diverged";
    return false;
  }
  if (!playback_->done()) return true;
  summary_.ending = replay_->result.ending;
  return false;
}

bool HeadlessRunner::StepFrame() {
  if (!session_) return false;
  if (playback_) return StepReplayFrame();
  if (watch_ && watch_->watching()) return StepWatchFrame();
  engine::World& world = session_->world();
  player_->BeforeFrame(world, *sink_, dt_);
  recorder_->BeginFrame(dt_);
  world.Frame(dt_);
  // Back from watching: the menu is loaded again, and the Leaderboard screen opens over it.
  if (reopenBoard_) {
    reopenBoard_ = false;
    ReplayWatch::OpenLeaderboard(world);
  }
  // The Leaderboard screen's Watch was pressed: the replay's session takes the live one's place
  // until the run is over or the player leaves.
  if (watch_ && watch_->asked()) {
    // StartWatching destroys the session that `world` refers to, so the step has to end here
    // without touching it again.
    StartWatching();
    return true;
  }
  if (GameManager::gameManager) observer_->Attach();
  observer_->AfterFrame();
  // After each game over the player restarts until the runs asked for have been played.
  player_->screens().anotherRun = observer_->gameOvers() < options_.runs;
  // With --runs 3, the first two game overs leave anotherRun true and the third ends the run.
  if (observer_->gameOvers() >= options_.runs) {
    summary_.ending = "game over";
  } else if (world.quitRequested()) {
    summary_.ending = "quit";
  } else if (world.time().realTime >= limit_ - 1e-9) {
    // The tiny tolerance keeps rounding in the clock from costing an extra frame at the limit.
    summary_.ending = "minutes reached";
  } else if (summary_.highestPhase < 0 && world.time().realTime > 120.0) {
    // Reached only when the time limit is longer than 120 seconds; a one-minute run ends as
    // "minutes reached" first.
    kLog.Error("no run started within 120 s of game time; stopping");
    summary_.ending = "scene stalled";
  } else {
    return true;
  }
  return false;
}

RunSummary HeadlessRunner::Finish() {
  if (!session_) return summary_;
  engine::World& world = session_->world();
  summary_.frames = world.time().frameCount;
  summary_.gameSeconds = world.time().realTime;
  // Playback has no autoplayer, so the gesture count is the one stored in the replay.
  summary_.gestures = player_ ? player_->gesturesStarted() : replay_->result.gestures;
  // Written while the session and router the recorder was given still exist.
  if (recorder_ && !options_.recordPath.empty()) {
    Replay::Result result;
    result.score = recorder_->lastBest();
    result.best = summary_.bestScore;
    result.runs = static_cast<uint32_t>(summary_.runs.size());
    result.ending = summary_.ending;
    result.gestures = summary_.gestures;
    if (const std::string failure = recorder_->Write(options_.recordPath, result);
        !failure.empty()) {
      kLog.Error("the replay was not written to " +
                 platform::safe_file::Quoted(options_.recordPath) + ": " + failure);
      recordFailed_ = true;
    }
  }
  recorder_.reset();
  playback_.reset();
  if (watch_) watch_->End();
  observer_.reset();
  player_.reset();
  sink_.reset();
  router_.reset();
  session_.reset();
  // Taken after the teardown, so it includes any time the session spent sending its last scores.
  summary_.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
  Trace::Close();
  summary_.traceLinesDropped = Trace::droppedLines();
  return summary_;
}
