// Whole headless runs: how much game time a second of CPU simulates, what one frame costs at the
// busiest point (ETERNALLOOP), whether a frame allocates once warm, and the peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "CountingAllocator.h"
#include "app/run/GameSession.h"
#include "app/run/HeadlessRunner.h"
#include "common/Enums.h"
#include "common/ProcessState.h"
#include "common/StaticInstance.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "game/player/Player_AnimationController.h"
#include "game/run/GameManager.h"
#include "game/screens/ContinueScreen.h"
#include "game/screens/GameOver.h"

namespace {

AppOptions PerfectRun(const char* folder, double minutes) {
  AppOptions o;
  o.headless = true;
  o.autoplay = "perfect";
  o.minutes = minutes;
  o.seed = 1;
  o.dataDir = (std::filesystem::temp_directory_path() / folder).string();
  std::filesystem::remove_all(o.dataDir);
  return o;
}

double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// 25 minutes of game time: the tutorial, then every phase up to ETERNALLOOP.
void BM_PerfectRunIntoEternalLoop(benchmark::State& state) {
  engine::Log::SetVerbose(false);
  double game = 0, wall = 0;
  int highest = 0;
  for (auto _ : state) {
    ProcessState::ResetAll();
    HeadlessRunner runner(PerfectRun("beatsweep-bench-run", 25.0));
    const RunSummary s = runner.Run();
    game += s.gameSeconds;
    wall += s.wallSeconds;
    highest = s.highestPhase;
  }
  state.counters["game_s_per_wall_s"] = game / wall;
  state.counters["highest_phase"] = highest;
  state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_PerfectRunIntoEternalLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame deep in ETERNALLOOP, the fastest lanes and the fullest screen.
void BM_FrameInEternalLoop(benchmark::State& state) {
  engine::Log::SetVerbose(false);
  ProcessState::ResetAll();
  HeadlessRunner runner(PerfectRun("beatsweep-bench-frame", 600.0));
  runner.Begin();
  for (int i = 0; i < 60 * 60 * 22; ++i) runner.StepFrame();  // 22 game minutes in
  const uint64_t before = counting_allocator::Allocations();
  int64_t frames = 0, allocatingFrames = 0;
  for (auto _ : state) {
    const uint64_t a = counting_allocator::Allocations();
    runner.StepFrame();
    if (counting_allocator::Allocations() != a) ++allocatingFrames;
    ++frames;
  }
  // Expected: 0. A piece's start allocates nothing once each piece has played once (its
  // event's cookie is kept), and 22 minutes in every piece has.
  state.counters["allocs_per_frame"] =
      static_cast<double>(counting_allocator::Allocations() - before) / static_cast<double>(frames);
  state.counters["allocating_frames"] = static_cast<double>(allocatingFrames);
  const RunSummary s = runner.Finish();
  state.counters["phase"] = s.highestPhase;
}
BENCHMARK(BM_FrameInEternalLoop)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// Frames of a good player (who lets about one obstacle in 70 through) from 10 game minutes in,
// when the pools have grown for the fast lanes: every clip of the cleaner plays, the flinch at a
// missed sofa or table and the stage-clear cheer included, and the obstacles' reactions. Reports
// how often each one-shot started while measured. Expected, as above: no frame
// allocates.
void BM_FrameWithEveryPlayerClip(benchmark::State& state) {
  engine::Log::SetVerbose(false);
  ProcessState::ResetAll();
  AppOptions o = PerfectRun("beatsweep-bench-clips", 600.0);
  o.autoplay = "good";
  HeadlessRunner runner(o);
  runner.Begin();
  for (int i = 0; i < 60 * 60 * 10; ++i) runner.StepFrame();
  const char* clips[] = {"Jump", "Slide", "SwipeLeft", "SwipeRight", "Hit", "Cheer"};
  auto animator = [&]() -> engine::Animator* {
    engine::SceneObject* player =
        runner.session().world().Find(Player_AnimationController::kObjectName);
    return player ? player->GetComponent<engine::Animator>() : nullptr;
  };
  int startCounts[6] = {};
  if (engine::Animator* a = animator())
    for (int i = 0; i < 6; ++i) startCounts[i] = a->TriggerCount(clips[i]);
  const uint64_t before = counting_allocator::Allocations();
  int64_t frames = 0, allocatingFrames = 0;
  for (auto _ : state) {
    const uint64_t a = counting_allocator::Allocations();
    runner.StepFrame();
    if (counting_allocator::Allocations() != a) ++allocatingFrames;
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(counting_allocator::Allocations() - before) / static_cast<double>(frames);
  state.counters["allocating_frames"] = static_cast<double>(allocatingFrames);
  if (engine::Animator* a = animator())
    for (int i = 0; i < 6; ++i)
      state.counters[clips[i]] = static_cast<double>(a->TriggerCount(clips[i]) - startCounts[i]);
  runner.Finish();
}
BENCHMARK(BM_FrameWithEveryPlayerClip)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// The frames a player spends on the screens around a run: the continue offer and its countdown,
// the video, the clear-and-resume wait, the count-in, the pause menu. An idle player is lost in
// every run, continues with a video, pauses (P) once the run moves again and resumes (Esc), and
// restarts after each game over. The first run warms everything up; the frames measured are
// the later runs' frozen ones (the pause flag is set), leaving out the frames that load a scene
// and the game-over frames (the screen writes its texts once).
void BM_FramesOnTheScreens(benchmark::State& state) {
  engine::Log::SetVerbose(false);
  int64_t frames = 0, allocatingFrames = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    ProcessState::ResetAll();
    AppOptions o = PerfectRun("beatsweep-bench-screens", 30.0);
    o.autoplay = "idle";
    o.runs = 4;
    o.continueChoice = "video";
    o.ads = "ok";
    HeadlessRunner runner(o);
    runner.Begin();
    engine::World& world = runner.session().world();
    uint64_t loads = world.sceneLoadCount();
    int pausesThisRun = 0;
    uint64_t lastLoads = loads;
    for (;;) {
      const GameManager* gm = static_instance::Get(GameManager::gameManager);
      const bool buttonUp = gm && gm->pauseButton && gm->pauseButton->activeInHierarchy();
      const GameOver* over = static_instance::Get(GameOver::gameOverMenu);
      if (world.sceneLoadCount() != lastLoads) {
        lastLoads = world.sceneLoadCount();
        pausesThisRun = 0;
      }
      // Once per run, 2 s into play after the continue: pause, and resume a second later.
      if (buttonUp && !GameOver::GetPaused() && pausesThisRun == 0 && !ContinueScreen::canContinue)
        world.input().KeyPressed(engine::Key::P), ++pausesThisRun;
      else if (over && over->pauseMenuShown() && pausesThisRun == 1)
        world.input().KeyPressed(engine::Key::Escape), ++pausesThisRun;

      const bool measured = loads >= 4 && GameOver::GetPaused() && !(over && over->gameOverShown());
      const uint64_t before = counting_allocator::Allocations();
      const uint64_t loadsBefore = world.sceneLoadCount();
      if (!runner.StepFrame()) break;
      loads = world.sceneLoadCount();
      const GameOver* overAfter = static_instance::Get(GameOver::gameOverMenu);
      const bool endedNow = overAfter && overAfter->gameOverShown();  // coins saved, texts set
      if (measured && !endedNow && loads == loadsBefore) {
        const uint64_t n = counting_allocator::Allocations() - before;
        allocations += n;
        if (n) ++allocatingFrames;
        ++frames;
      }
    }
    runner.Finish();
  }
  state.counters["frozen_frames"] = static_cast<double>(frames);
  state.counters["allocs_per_frame"] =
      frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
  state.counters["allocating_frames"] = static_cast<double>(allocatingFrames);
}
BENCHMARK(BM_FramesOnTheScreens)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
