#include "app/run/HeadlessRunner.h"

#include <chrono>

#include "app/run/AutoPlayer.h"
#include "app/run/GameSession.h"
#include "app/run/PointerSink.h"
#include "app/run/RunObserver.h"
#include "common/Trace.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/ui/UiInputRouter.h"
#include "game/GameManager.h"

namespace {
// The autoplay player's touches take the same road as a real finger: the UI router first.
class RouterSink final : public PointerSink {
 public:
  explicit RouterSink(engine::UiInputRouter& router) : router_(router) {}
  void Down(int finger, engine::Vec2 p) override { router_.PointerDown(finger, p); }
  void Move(int finger, engine::Vec2 p) override { router_.PointerMove(finger, p); }
  void Up(int finger, engine::Vec2 p) override { router_.PointerUp(finger, p); }
  void Key(engine::Key key) override { router_.KeyPressed(key); }

 private:
  engine::UiInputRouter& router_;
};
}  // namespace

HeadlessRunner::HeadlessRunner(AppOptions options) : options_(std::move(options)) {}

RunSummary HeadlessRunner::Run() {
  RunSummary summary;
  summary.skill = options_.autoplay.empty() ? "idle" : options_.autoplay;
  summary.seed = options_.seed;
  AutoPlayer::Skill skill = AutoPlayer::Skill::Idle;
  AutoPlayer::ParseSkill(summary.skill, skill);

  if (!options_.tracePath.empty()) Trace::Open(options_.tracePath.c_str());
  const auto wallStart = std::chrono::steady_clock::now();
  {
    GameSession session(options_);
    engine::World& world = session.world();
    engine::UiInputRouter router(world);
    RouterSink sink(router);
    AutoPlayer player(skill, options_.seed);
    RunObserver observer(summary);
    session.Start();

    const double dt = 1.0 / options_.fps;
    const double minutes = options_.minutes > 0 ? options_.minutes : kDefaultMinutes;
    const double limit = minutes * 60.0;
    while (true) {
      player.BeforeFrame(world, sink, dt);
      world.Frame(dt);
      if (GameManager::gameManager) observer.Attach();
      observer.AfterFrame();
      if (observer.lost()) {
        summary.ending = "lost";
        break;
      }
      if (world.quitRequested()) {
        summary.ending = "quit";
        break;
      }
      if (world.time().unscaledTime >= limit - 1e-9) {
        summary.ending = "minutes reached";
        break;
      }
      if (summary.highestPhase < 0 && world.time().unscaledTime > 120.0) {
        engine::Log::Error("headless: no run started within 120 s of game time; stopping");
        summary.ending = "scene stalled";
        break;
      }
    }
    summary.frames = world.time().frameCount;
    summary.gameSeconds = world.time().unscaledTime;
    summary.gestures = player.gesturesStarted();
  }
  summary.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  Trace::Close();
  return summary;
}
