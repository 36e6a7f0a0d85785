// Obstacle spawning over a long run, with the allocations each spawn makes once the pools are
// warm (expected: zero). The world is the obstacle part of "SampleScene" (lanes, pools, the
// out-of-bounds volume, the scrolling ground) plus the cleaning area the obstacles slide through.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "CountingAllocator.h"
#include "common/ProcessState.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "game/judging/CleaningArea.h"
#include "game/obstacles/ObjectPooler.h"
#include "game/obstacles/ObjectSuperClass.h"
#include "game/obstacles/ObstacleManager.h"
#include "game/run/GameManager.h"
#include "scenes/GameLayout.h"
#include "scenes/GameSceneParts.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr float kBeat = 0.5f;  // 120 beats per minute

struct ObstacleWorld {
  std::unique_ptr<engine::World> world;
  ObstacleManager* spawner = nullptr;
  GameManager* gameManager = nullptr;

  ObstacleWorld() {
    ProcessState::ResetAll();
    engine::Log::SetVerbose(false);  // the trash's "Setting" line on every placement
    world = std::make_unique<engine::World>();
    world->random().Seed(99);
    scenes::GameSceneRoots roots;
    world->BeginBuild();
    scenes::BuildObstacles(*world, roots);
    engine::SceneObject* zone = world->CreateObject("CleaningArea");
    zone->SetPosition({0.0f, game_layout::kCleaningAreaY});
    zone->AddComponent<engine::BoxTrigger>(
        engine::Vec2{game_layout::kCleaningAreaWidth, game_layout::kCleaningAreaHeight});
    zone->AddComponent<CleaningArea>();
    world->CreateObject("TutorialIndicator")->AddComponent<engine::Animator>();
    world->CreateObject("GradeArea")->AddComponent<engine::Animator>();
    gameManager = world->CreateObject("GameManager")->AddComponent<GameManager>();
    world->EndBuild();
    world->Frame(kFrame);
    spawner = ObstacleManager::obstacleManager.get();
  }
  ~ObstacleWorld() {
    world.reset();
    ProcessState::ResetAll();
  }
  void Seconds(double s) {
    const double end = world->time().time + s;
    while (world->time().time < end) world->Frame(kFrame);
  }
  size_t PooledObjects() const {
    size_t n = 0;
    for (const auto& p : spawner->objectPools) n += p->pooledObjects.size();
    return n;
  }
};

// Allocation accounting that tells the two kinds of cost apart: a pool growing (a new object
// made because every one of its kind was in use: expected now and then, less the longer the
// warm-up) and everything else, which must be zero once warm.
struct AllocationLedger {
  uint64_t steady = 0;  // allocations in steps during which no pool grew
  uint64_t growing = 0;
  int growths = 0;
  void Add(uint64_t allocs, size_t pooledBefore, size_t pooledAfter) {
    if (pooledAfter == pooledBefore) {
      steady += allocs;
    } else {
      growing += allocs;
      growths += static_cast<int>(pooledAfter - pooledBefore);
    }
  }
};

void Report(benchmark::State& state, const AllocationLedger& ledger, double spawns, size_t pooled) {
  state.counters["spawns"] = spawns;
  state.counters["allocs_per_spawn"] =
      static_cast<double>(ledger.steady + ledger.growing) / std::max(spawns, 1.0);
  state.counters["allocs_per_spawn_warm"] =
      static_cast<double>(ledger.steady) / std::max(spawns, 1.0);
  state.counters["pool_growths"] = ledger.growths;
  state.counters["pooled_objects"] = static_cast<double>(pooled);
}

// The running game: the beat timer spawns, the lanes carry the obstacles through the cleaning
// area (uncleaned: each leaves as a miss) to the out-of-bounds volume, the ground scrolls and
// wraps. One iteration is one beat of frames. `cleanEvery` > 0 also cleans every obstacle the
// moment it is spawned, so that the reactions (the trash's and the drunk guy's animations and
// waits, the sofa's re-layering) run too.
void RunBeats(benchmark::State& state, bool clean) {
  ObstacleWorld w;
  // As on the first beat of a piece: the lanes' speed, which the sofa's wait reads back.
  w.gameManager->obstaclesSpeed = w.spawner->SetLaneSpeed(kBeat, static_cast<int>(state.range(0)));
  w.spawner->InvokeSpawning(kBeat);
  auto cleanAll = [&] {
    for (const auto& pool : w.spawner->objectPools)
      for (const auto& h : pool->pooledObjects)
        if (h && h->activeInHierarchy())
          if (auto* o = h->GetComponent<ObjectSuperClass>(); o && !o->GetWasDisabled())
            o->Interact();
  };
  // Warm: a minute of play grows the pools to what the speed needs at most.
  for (int i = 0; i < 1200; ++i) {
    w.Seconds(kBeat);
    if (clean) cleanAll();
  }
  const auto beatsBefore = std::floor(w.world->time().time / kBeat);
  AllocationLedger ledger;
  for (auto _ : state) {
    const size_t pooled = w.PooledObjects();
    const uint64_t before = counting_allocator::Allocations();
    w.Seconds(kBeat);
    if (clean) cleanAll();
    ledger.Add(counting_allocator::Allocations() - before, pooled, w.PooledObjects());
  }
  const double spawns = std::floor(w.world->time().time / kBeat) - beatsBefore;
  Report(state, ledger, spawns, w.PooledObjects());
}

// range(0): the speed divisor of the phase (8 NOOB/EASY ... 1 ETERNALLOOP); faster lanes keep
// fewer obstacles on screen.
void BM_SpawnEveryBeatLongRun(benchmark::State& state) {
  RunBeats(state, false);
}
BENCHMARK(BM_SpawnEveryBeatLongRun)->Arg(8)->Arg(1)->Iterations(2000);

void BM_SpawnAndCleanEveryBeat(benchmark::State& state) {
  RunBeats(state, true);
}
BENCHMARK(BM_SpawnAndCleanEveryBeat)->Arg(8)->Iterations(2000);

// The spawn call by itself: two draws, a pool walk, placing and dressing. The lanes are cleared
// every 16 spawns so the pools stay at their warm size.
void BM_SpawnObstacleCall(benchmark::State& state) {
  ObstacleWorld w;
  for (int i = 0; i < 4096; ++i) {
    w.spawner->SpawnObstacle();
    if (i % 16 == 15) w.spawner->CleanLanes();
  }
  w.spawner->CleanLanes();
  int n = 0;
  AllocationLedger ledger;
  for (auto _ : state) {
    const size_t pooled = w.PooledObjects();
    const uint64_t before = counting_allocator::Allocations();
    w.spawner->SpawnObstacle();
    ledger.Add(counting_allocator::Allocations() - before, pooled, w.PooledObjects());
    if (++n == 16) {
      n = 0;
      state.PauseTiming();
      w.spawner->CleanLanes();
      state.ResumeTiming();
    }
  }
  Report(state, ledger, static_cast<double>(state.iterations()), w.PooledObjects());
}
BENCHMARK(BM_SpawnObstacleCall);

}  // namespace

BENCHMARK_MAIN();
