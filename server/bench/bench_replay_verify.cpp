// Verified submissions a second: the service's replay verifier with 1, 2 and 4 worker processes
// (one core each), fed 10-minute runs of the good player as fast as they are answered. The
// replay is recorded once by the built game; the workers are the built service.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "ReplayVerifier.h"

namespace {

namespace fs = std::filesystem;

std::string TenMinuteReplay() {
  static const std::string bytes = [] {
    const fs::path dir = fs::temp_directory_path() / "beatsweep-bench-verify";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string cmd = std::string(BEATSWEEP_EXE) +
                            " --headless --autoplay good --seed 3 --minutes 10 --data-dir " +
                            (dir / "data").string() + " --record " + (dir / "ten.replay").string() +
                            " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::string();
    std::ifstream in(dir / "ten.replay", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return bytes;
}

void BM_VerifiedSubmissionsPerSecond(benchmark::State& state) {
  const std::string replay = TenMinuteReplay();
  if (replay.empty()) {
    state.SkipWithError("the game did not record a replay");
    return;
  }
  lbserver::ReplayVerifier::Options o;
  o.workerExe = BEATSWEEP_LEADERBOARD_EXE;
  o.workers = static_cast<int>(state.range(0));
  o.queueLimit = 1000;
  lbserver::ReplayVerifier verifier(o);
  // Warm: every worker started.
  {
    std::vector<std::future<lbserver::ReplayVerifier::Verdict>> warm;
    for (int i = 0; i < o.workers; ++i)
      warm.push_back(std::async(
          std::launch::async, [&, i] { return verifier.Verify("w" + std::to_string(i), replay); }));
    for (auto& f : warm) f.get();
  }
  constexpr int kBatch = 40;
  int64_t verified = 0;
  for (auto _ : state) {
    std::vector<std::future<lbserver::ReplayVerifier::Verdict>> batch;
    for (int i = 0; i < kBatch; ++i)
      batch.push_back(std::async(
          std::launch::async, [&, i] { return verifier.Verify("p" + std::to_string(i), replay); }));
    for (auto& f : batch) verified += f.get().status == 200;
  }
  state.counters["verified_per_s"] =
      benchmark::Counter(static_cast<double>(verified), benchmark::Counter::kIsRate);
  state.counters["workers"] = static_cast<double>(o.workers);
}
BENCHMARK(BM_VerifiedSubmissionsPerSecond)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
