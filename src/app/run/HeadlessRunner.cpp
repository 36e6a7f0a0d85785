#include "app/run/HeadlessRunner.h"

#include "app/run/AutoPlayer.h"
#include "app/run/GameSession.h"
#include "app/run/MenuPilot.h"
#include "app/run/RouterSink.h"
#include "app/run/RunObserver.h"
#include "common/Trace.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/ui/UiInputRouter.h"
#include "game/run/GameManager.h"

namespace {
constexpr engine::LogTopic kLog{"headless"};
}  // namespace

HeadlessRunner::HeadlessRunner(AppOptions options) : options_(std::move(options)) {}
HeadlessRunner::~HeadlessRunner() {
  if (session_) Finish();
}

RunSummary HeadlessRunner::Run() {
  Begin();
  while (StepFrame()) {
  }
  return Finish();
}

void HeadlessRunner::Begin() {
  summary_ = RunSummary{};
  summary_.skill = options_.autoplay.empty() ? "idle" : options_.autoplay;
  summary_.seed = options_.seed;
  AutoPlayer::Skill skill = AutoPlayer::Skill::Idle;
  AutoPlayer::ParseSkill(summary_.skill, skill);
  dt_ = 1.0 / options_.fps;
  limit_ = (options_.minutes > 0 ? options_.minutes : kDefaultMinutes) * 60.0;

  if (!options_.tracePath.empty()) Trace::Open(options_.tracePath.c_str());
  wallStart_ = std::chrono::steady_clock::now();
  session_ = std::make_unique<GameSession>(options_);
  if (!session_->usable()) {
    // Its one error line is out; there is nothing to play.
    summary_.ending = RunSummary::kNoDataFolder;
    session_.reset();
    Trace::Close();
    return;
  }
  router_ = std::make_unique<engine::UiInputRouter>(session_->world());
  sink_ = std::make_unique<RouterSink>(*router_);
  MenuPilot::Configure({options_.shop, options_.freeCoins});
  player_ = std::make_unique<AutoPlayer>(skill, options_.seed);
  AutoPlayer::ParseAtOffer(options_.continueChoice, player_->screens().atOffer);
  player_->screens().skipVideos = options_.ads == "skip";
  player_->screens().anotherRun = options_.runs > 1;
  // A shopper goes back to the menu after each run, where the shop is.
  player_->screens().toMenu = !options_.shop.empty();
  observer_ = std::make_unique<RunObserver>(summary_);
  session_->Start();
}

bool HeadlessRunner::StepFrame() {
  if (!session_) return false;
  engine::World& world = session_->world();
  player_->BeforeFrame(world, *sink_, dt_);
  world.Frame(dt_);
  if (GameManager::gameManager) observer_->Attach();
  observer_->AfterFrame();
  // After each game over the player restarts until the runs asked for have been played.
  player_->screens().anotherRun = observer_->gameOvers() < options_.runs;
  if (observer_->gameOvers() >= options_.runs) {
    summary_.ending = "game over";
  } else if (world.quitRequested()) {
    summary_.ending = "quit";
  } else if (world.time().realTime >= limit_ - 1e-9) {
    summary_.ending = "minutes reached";
  } else if (summary_.highestPhase < 0 && world.time().realTime > 120.0) {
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
  summary_.gestures = player_->gesturesStarted();
  observer_.reset();
  player_.reset();
  sink_.reset();
  router_.reset();
  session_.reset();
  summary_.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
  Trace::Close();
  summary_.traceLinesDropped = Trace::droppedLines();
  return summary_;
}
