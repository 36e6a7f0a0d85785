// Reading the sound bank at start: the shipped file, taken from the tables prepared at build
// time (read, compare with the compiled-in copy, copy the tables out), against the same 180 KB
// of JSON through the full reader, which every other bank file takes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/sound/FallbackBank.h"
#include "platform/sound/SoundBank.h"
#include "platform/sound/SoundBankSchema.h"
#include "platform/sound/SoundEngine.h"

namespace {

using platform::sound::SoundBank;

void BM_LoadTheShippedBankFile(benchmark::State& state) {
  const std::string path = platform::sound::SoundEngine::DefaultBankPath();
  for (auto _ : state) {
    std::vector<std::string> errors;
    auto bank = SoundBank::LoadFile(path, errors);
    if (!bank) state.SkipWithError("the shipped bank did not load");
    benchmark::DoNotOptimize(bank);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(platform::sound::FallbackBank::Json().size()));
}
BENCHMARK(BM_LoadTheShippedBankFile)->Unit(benchmark::kMicrosecond);

void BM_ReadTheShippedBankInFull(benchmark::State& state) {
  const std::string_view text = platform::sound::FallbackBank::Json();
  for (auto _ : state) {
    std::vector<std::string> errors;
    auto bank = platform::sound::SoundBankSchema::Parse(text, "bank.json", errors);
    if (!bank) state.SkipWithError("the shipped bank did not read");
    benchmark::DoNotOptimize(bank);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadTheShippedBankInFull)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
