// What the main thread pays to save a file the game keeps: a safe replace done in place (two
// syncs), against handing the leaderboard queue's text to its writer thread. Each accepted
// online score pops the queue and saves it; 200 scores draining at once used to make the frame's
// p99 go from 0.04 ms to 3.58 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/SafeFile.h"
#include "platform/leaderboard/SubmissionQueue.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder beside the build (a real disk, as the player's data folder is), removed after.
struct Folder {
  Folder() {
    std::string name = (fs::temp_directory_path() / "beatsweep-bench-files-XXXXXX").string();
    path = ::mkdtemp(name.data());
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

std::string QueueText(int entries) {
  std::deque<platform::SubmissionQueue::Entry> list;
  for (int i = 0; i < entries; ++i) list.push_back({"5d41402abc4b2a76", "b", 1000 + i, 95});
  return platform::SubmissionQueue::Encode(list);
}

// The old way: the main thread writes, syncs and renames the queue file for each score.
void BM_ReplaceOnTheMainThread(benchmark::State& state) {
  Folder folder;
  const fs::path file = folder.path / "leaderboard-queue.dat";
  const std::string text = QueueText(200);
  for (auto _ : state) benchmark::DoNotOptimize(platform::safe_file::WriteAndReplace(file, text));
}
BENCHMARK(BM_ReplaceOnTheMainThread)->Unit(benchmark::kMicrosecond);

// Now: a score accepted (PopIf) hands the text to the writer thread and returns.
void BM_QueuePopOnTheMainThread(benchmark::State& state) {
  Folder folder;
  platform::SubmissionQueue queue(folder.path / "leaderboard-queue.dat");
  for (auto _ : state) {
    state.PauseTiming();
    if (queue.empty())
      for (int i = 0; i < 200; ++i) queue.Push({platform::SubmissionQueue::NewId(), "b", i, 1});
    state.ResumeTiming();
    queue.PopIf(queue.front().id);
  }
  queue.WaitForSaves();
}
BENCHMARK(BM_QueuePopOnTheMainThread)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
