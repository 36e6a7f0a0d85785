// Whole headless runs: how much game time a second of CPU simulates, what one frame costs at the
// busiest point (ETERNALLOOP), whether a frame allocates once warm, and the peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "CountingAllocator.h"
#include "app/run/HeadlessRunner.h"
#include "common/Enums.h"
#include "common/ProcessState.h"
#include "engine/Log.h"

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
  // Expected: only the frame that starts a piece allocates (the posted event's cookie).
  state.counters["allocs_per_frame"] =
      static_cast<double>(counting_allocator::Allocations() - before) / static_cast<double>(frames);
  state.counters["allocating_frames"] = static_cast<double>(allocatingFrames);
  const RunSummary s = runner.Finish();
  state.counters["phase"] = s.highestPhase;
}
BENCHMARK(BM_FrameInEternalLoop)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
