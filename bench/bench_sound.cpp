// The audio device's callback at its busiest: one buffer of the fastest piece with every
// instrument in and the power-up low-pass sweeping, rendered through the same path the SDL
// callback takes (DeviceStream::Fill -> SoundEngine::Advance -> FluidSynth and the mixer).
// Reported as a share of the buffer's own duration (512 frames at 48 kHz = 10.67 ms; the budget
// is 5 %), with the allocations (C++ and C) and the mutex locks the callback made: all zero.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "CountingAllocator.h"
#include "engine/Log.h"
#include "platform/sound/DeviceStream.h"
#include "platform/sound/SoundEngine.h"
#include "platform/sound/SynthRenderer.h"

// While `g_watching` is set, every malloc family call and every mutex lock in the process is
// counted: FluidSynth is C and would allocate with malloc, which the C++ counter does not see.
namespace {
std::atomic<bool> g_watching{false};
std::atomic<uint64_t> g_mallocs{0};
std::atomic<uint64_t> g_locks{0};
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);

void* malloc(size_t size) {
  if (g_watching.load(std::memory_order_relaxed)) g_mallocs.fetch_add(1);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  if (g_watching.load(std::memory_order_relaxed)) g_mallocs.fetch_add(1);
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  if (g_watching.load(std::memory_order_relaxed)) g_mallocs.fetch_add(1);
  return __libc_realloc(p, size);
}
int pthread_mutex_lock(pthread_mutex_t* mutex) {
  using Lock = int (*)(pthread_mutex_t*);
  static const Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (g_watching.load(std::memory_order_relaxed)) g_locks.fetch_add(1);
  return real(mutex);
}
}

namespace {

using platform::sound::DeviceStream;
using platform::sound::SoundEngine;
using platform::sound::SynthRenderer;

// The counters must see what they count, or their zeros would mean nothing.
bool CountersWork() {
  const uint64_t m0 = g_mallocs.load(), l0 = g_locks.load();
  g_watching = true;
  void* p = std::malloc(16);
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_mutex_lock(&mutex);
  pthread_mutex_unlock(&mutex);
  g_watching = false;
  std::free(p);
  return g_mallocs.load() > m0 && g_locks.load() > l0;
}

void BM_DeviceBufferOfTheBusiestMix(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  if (!CountersWork()) {
    state.SkipWithError("malloc and mutex counting is not available in this build");
    return;
  }
  engine::Log::SetVerbose(false);
  SoundEngine sound;
  SynthRenderer synth;
  if (!sound.LoadBank(SoundEngine::DefaultBankPath()) || !synth.Load()) {
    state.SkipWithError("the shipped bank and the default SoundFont are needed");
    return;
  }
  sound.SetRenderer(&synth);
  DeviceStream stream(sound);
  stream.Start(frames, 2 * frames);
  std::vector<float> out(static_cast<size_t>(2 * frames));
  auto start = [&] {
    sound.Post("Song_3", nullptr);
    sound.SetParameter("Power_Up", 40);  // the sweep's filter runs the whole time
    for (int i = 0; i < 48000 * 4 / frames; ++i) stream.Fill(out.data(), frames);  // warm
  };
  start();

  uint64_t news = 0, mallocs = 0, locks = 0;
  double total = 0;
  int64_t buffers = 0;
  std::vector<double> times;
  times.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    if (!sound.playing("Songs")) {  // the piece ended: start it again, outside the measure
      state.PauseTiming();
      start();
      state.ResumeTiming();
    }
    const uint64_t n0 = counting_allocator::Allocations(), m0 = g_mallocs.load();
    const uint64_t l0 = g_locks.load();
    g_watching = true;
    const auto t0 = std::chrono::steady_clock::now();
    stream.Fill(out.data(), frames);
    const auto t1 = std::chrono::steady_clock::now();
    g_watching = false;
    news += counting_allocator::Allocations() - n0;
    mallocs += g_mallocs.load() - m0;
    locks += g_locks.load() - l0;
    const double s = std::chrono::duration<double>(t1 - t0).count();
    total += s;
    if (times.size() < times.capacity()) times.push_back(s);
    ++buffers;
    benchmark::DoNotOptimize(out.data());
  }
  const double duration = frames / 48000.0;
  state.counters["pct_of_buffer"] = 100.0 * total / static_cast<double>(buffers) / duration;
  // The slow tail: one buffer in a hundred, in a thousand, and the slowest (on a shared machine
  // mostly the scheduler's doing).
  std::sort(times.begin(), times.end());
  auto share = [&](double q) {
    return times.empty() ? 0.0
                         : 100.0 * times[static_cast<size_t>(q * (times.size() - 1))] / duration;
  };
  state.counters["pct_p99"] = share(0.99);
  state.counters["pct_p999"] = share(0.999);
  state.counters["pct_worst"] = share(1.0);
  state.counters["news_per_buffer"] = static_cast<double>(news) / static_cast<double>(buffers);
  state.counters["mallocs_per_buffer"] =
      static_cast<double>(mallocs) / static_cast<double>(buffers);
  state.counters["locks_per_buffer"] = static_cast<double>(locks) / static_cast<double>(buffers);
  state.counters["voices_max"] = synth.stats().maxVoices;
  state.counters["channels_max"] = synth.stats().maxGroups;
  stream.Stop();
}
// The device's buffer (512), its fallback (1024) and a smaller one for comparison.
BENCHMARK(BM_DeviceBufferOfTheBusiestMix)->Arg(256)->Arg(512)->Arg(1024)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
