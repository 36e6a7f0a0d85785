// Replays: how large a replay grows per minute of play for each autoplay skill, what recording
// adds to a frame, and how long the re-play of a 10-minute run takes on one core (what the
// service spends to verify a submission; the goal is under 30 ms).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/run/HeadlessRunner.h"
#include "app/run/Replay.h"
#include "app/run/ReplayCheck.h"
#include "app/run/ReplayPlayer.h"
#include "engine/Log.h"

namespace {

namespace fs = std::filesystem;

// Records `minutes` of `skill` (seed 3) into a temporary file and returns the replay.
Replay Record(const char* skill, double minutes, const char* file) {
  AppOptions o;
  o.headless = true;
  o.autoplay = skill;
  o.minutes = minutes;
  o.seed = 3;
  const fs::path dir = fs::temp_directory_path() / "beatsweep-bench-replay";
  fs::remove_all(dir);
  fs::create_directories(dir);
  o.dataDir = (dir / "data").string();
  o.recordPath = (dir / file).string();
  ReplayCheck::ResetProcess();
  HeadlessRunner(o).Run();
  Replay r;
  ReplayPlayer::Load(o.recordPath, r);
  return r;
}

// Bytes a minute of play takes in the file, by skill (0 perfect, 1 good, 2 sloppy): a sloppy
// player loses early and then waits on the game-over screen, so it runs several runs.
void BM_ReplayBytesPerMinute(benchmark::State& state) {
  engine::Log::SetVerbose(false);
  static const char* kSkills[] = {"perfect", "good", "sloppy"};
  const char* skill = kSkills[state.range(0)];
  double bytes = 0, minutes = 0;
  for (auto _ : state) {
    const Replay r = Record(skill, 10.0, "run.replay");
    bytes = static_cast<double>(r.Encode().size());
    minutes = r.Seconds() / 60.0;
    state.counters["frames"] = static_cast<double>(r.frames.size());
    state.counters["events"] = static_cast<double>(r.events.size());
    state.counters["callbacks"] = static_cast<double>(r.callbacks.size());
  }
  state.counters["bytes_per_minute"] = bytes / minutes;
  state.counters["minutes"] = minutes;
  state.SetLabel(skill);
}
BENCHMARK(BM_ReplayBytesPerMinute)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

// The service's work for one submission: a 10-minute run of the good player re-played and
// compared, with the process state reset before it, as a worker does.
void BM_VerifyTenMinuteRun(benchmark::State& state) {
  engine::Log::SetVerbose(false);
  const Replay recorded = Record("good", 10.0, "ten.replay");
  for (auto _ : state) {
    ReplayCheck::ResetProcess();
    const ReplayVerdict v = ReplayCheck::Check(std::make_unique<Replay>(recorded));
    if (!v.matches) state.SkipWithError(v.problem.c_str());
  }
  state.counters["game_minutes"] = recorded.Seconds() / 60.0;
}
BENCHMARK(BM_VerifyTenMinuteRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reading alone: decoding a 10-minute replay.
void BM_DecodeTenMinuteReplay(benchmark::State& state) {
  engine::Log::SetVerbose(false);
  const std::string bytes = Record("good", 10.0, "ten.replay").Encode();
  for (auto _ : state) {
    Replay r;
    benchmark::DoNotOptimize(Replay::Decode(bytes, r));
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodeTenMinuteReplay)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
