// Engine heartbeat costs: raising a channel and stepping a frame of many components, with the
// allocations each makes once warm (expected: zero).
#include <benchmark/benchmark.h>

#include <memory>

#include "CountingAllocator.h"
#include "common/EventChannel.h"
#include "engine/Physics.h"
#include "engine/World.h"

namespace {

// Outlives each benchmark's world, so subscriptions made in a run have to be cleared before that
// run ends.
EventChannel<int, float> g_channel;

class Listener : public engine::Component {
 public:
  int sum = 0;
  void OnEvent(int a, float) { sum += a; }
};

class Busy : public engine::Component {
 public:
  float acc = 0;
  // With AfterFrame's halving, acc settles at the frame time f, since (f + f) * 0.5 = f, instead
  // of growing over a long run.
  void EveryFrame() override { acc += world().time().frameTime; }
  void AfterFrame() override { acc *= 0.5f; }
  // Never finishes: at 60 frames a second it wakes about every sixth frame, so routine resumption
  // is part of the measured cost.
  engine::Routine Loop() {
    for (;;) co_await engine::WaitSeconds{0.1f};
  }
};

void ReportAllocations(benchmark::State& state, uint64_t before) {
  // The total is read before the counter entry is created, so that entry's own allocation stays
  // out of the result. Five allocations over 1000 iterations give 0.005.
  state.counters["allocs_per_iter"] =
      benchmark::Counter(static_cast<double>(counting_allocator::Allocations() - before) /
                         static_cast<double>(state.iterations()));
}

void BM_ChannelRaise(benchmark::State& state) {
  engine::World world;
  const int subscribers = static_cast<int>(state.range(0));
  for (int i = 0; i < subscribers; ++i) {
    auto* l = world.CreateObject("l")->AddComponent<Listener>();
    g_channel.Subscribe(l, &Listener::OnEvent);
  }
  g_channel.Raise(1, 1.0f);  // warm
  const uint64_t before = counting_allocator::Allocations();
  for (auto _ : state) g_channel.Raise(1, 0.5f);
  ReportAllocations(state, before);
  // Runs while the world still exists, so the channel is not left holding listeners that die with
  // it.
  g_channel.Clear();
}
BENCHMARK(BM_ChannelRaise)->Arg(4)->Arg(32);

void BM_FrameOfManyComponents(benchmark::State& state) {
  engine::World world;
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    auto* o = world.CreateObject("busy");
    auto* b = o->AddComponent<Busy>();
    b->StartRoutine(b->Loop());
    // Every tenth object moves: 100 objects give 10 bodies, 2 units apart from x = -100 to -82.
    if (i % 10 == 0) {  // some moving volumes, side by side, through a static one
      o->SetPosition({static_cast<float>(i) * 0.2f - 100.0f, 0.0f});
      o->AddComponent<engine::BoxTrigger>(engine::Vec2{1, 1});
      o->AddComponent<engine::Body>()->SetVelocity({0, -1});
    }
  }
  world.CreateObject("zone")->AddComponent<engine::BoxTrigger>(engine::Vec2{400, 4000});
  // Two simulated seconds, enough for each Loop to wake many times before counting starts.
  for (int i = 0; i < 120; ++i) world.Frame(1.0 / 60.0);  // warm
  const uint64_t before = counting_allocator::Allocations();
  for (auto _ : state) world.Frame(1.0 / 60.0);
  ReportAllocations(state, before);
}
BENCHMARK(BM_FrameOfManyComponents)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
