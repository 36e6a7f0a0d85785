// Touch input and judging in the frame: five fingers on the screen against a full cleaning
// area, through the real path (engine input -> swipe detector -> tap and hold detector ->
// cleaning area -> channels), with the allocations each frame makes once warm (expected: zero).
#include <benchmark/benchmark.h>

#include <string>

#include "CountingAllocator.h"
#include "common/ProcessState.h"
#include "common/Tags.h"
#include "engine/Camera.h"
#include "engine/Physics.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "game/judging/CleaningArea.h"
#include "game/obstacles/Object_DrunkGuy.h"
#include "game/obstacles/Object_Liquid.h"
#include "game/obstacles/Object_Table.h"
#include "game/obstacles/Object_Trash.h"
#include "scenes/GameLayout.h"
#include "scenes/GameSceneParts.h"

namespace {

namespace layout = game_layout;

int g_hits = 0;
int g_misses = 0;
void CountHit(ObjectType, InputGrade) {
  ++g_hits;
}
void CountMiss(ObjectType, InputType) {
  ++g_misses;
}

void ReportAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_iter"] =
      benchmark::Counter(static_cast<double>(counting_allocator::Allocations() - before) /
                         static_cast<double>(state.iterations()));
}

template <class K>
K* Obstacle(engine::World& world, const char* name, engine::Vec2 at) {
  engine::SceneObject* o = world.CreateObject(name);
  o->SetTag(std::string(tags::kObject));
  o->SetPosition(at);
  o->AddComponent<engine::SpriteRenderer>("bench", 1);
  o->AddComponent<engine::BoxTrigger>(
      engine::Vec2{layout::kObstacleVolumeWidth, layout::kObstacleVolumeHeight});
  o->AddComponent<engine::Body>();
  o->AddComponent<engine::Animator>();
  return o->AddComponent<K>();
}

// The judging part of the game scene under the game's camera, and a zone full of obstacles that
// want no swipe up or down: a trash, a drunk guy and a liquid in each lane, stacked inside.
struct Stage {
  engine::World world;
  CleaningArea* zone = nullptr;

  Stage() {
    ProcessState::ResetAll();
    g_hits = g_misses = 0;
    engine::SceneObject* cam = world.CreateObject("Main Camera");
    cam->SetTag(std::string(engine::Camera::kMainCameraTag));
    cam->AddComponent<engine::Camera>()->orthographicSize = layout::kCameraOrthographicSize;
    scenes::GameSceneRoots roots;
    world.BeginBuild();
    scenes::BuildJudging(world, roots);
    world.EndBuild();
    for (int lane = 0; lane < layout::kLaneCount; ++lane) {
      const float x = layout::kLaneX[lane];
      Obstacle<Object_Trash>(world, "Cup", {x, layout::kCleaningAreaY + 0.8f});
      Obstacle<Object_DrunkGuy>(world, "Drunk", {x, layout::kCleaningAreaY});
      Obstacle<Object_Liquid>(world, "Liquid", {x, layout::kCleaningAreaY - 0.8f});
    }
    CleaningArea::OnHit.Subscribe(&CountHit);
    CleaningArea::OnMiss.Subscribe(&CountMiss);
    world.Frame(0.02);
    zone = CleaningArea::current.get();
  }
  ~Stage() { ProcessState::ResetAll(); }

  // Five fingers down high on the screen, each more than the lane dead zone (0.9 units, 108
  // pixels) beside every lane (pixels 240, 540, 840): their holds judge the zone and clean
  // nothing, so the zone stays full.
  static constexpr float kFingerX[5] = {100.0f, 390.0f, 690.0f, 990.0f, 1060.0f};
  void FiveFingersDown() {
    for (int f = 0; f < 5; ++f) world.input().PointerDown(f, {kFingerX[f], 1400.0f});
  }
};

void BM_FrameFiveFingersStill(benchmark::State& state) {
  Stage s;
  s.FiveFingersDown();
  for (int i = 0; i < 120; ++i) s.world.Frame(1.0 / 60.0);  // warm: every finger is a hold by now
  const uint64_t before = counting_allocator::Allocations();
  for (auto _ : state) s.world.Frame(1.0 / 60.0);
  ReportAllocations(state, before);
  state.counters["listed"] = static_cast<double>(s.zone->objects.size());
}
BENCHMARK(BM_FrameFiveFingersStill);

// Every finger strokes 25 pixels a frame, up then down: five swipes judged per frame against
// the full zone (none wanted: five misses), and the trail redrawn five times.
void BM_FrameFiveFingersStroking(benchmark::State& state) {
  Stage s;
  s.FiveFingersDown();
  float dy = 25.0f;
  auto frame = [&] {
    for (int f = 0; f < 5; ++f) s.world.input().PointerMove(f, {Stage::kFingerX[f], 1400.0f + dy});
    dy = -dy;
    s.world.Frame(1.0 / 60.0);
  };
  for (int i = 0; i < 120; ++i) frame();
  const int missesBefore = g_misses;
  const uint64_t before = counting_allocator::Allocations();
  for (auto _ : state) frame();
  ReportAllocations(state, before);
  state.counters["misses_per_iter"] =
      static_cast<double>(g_misses - missesBefore) / static_cast<double>(state.iterations());
  state.counters["listed"] = static_cast<double>(s.zone->objects.size());
}
BENCHMARK(BM_FrameFiveFingersStroking);

// The hit path: with five fingers still and the zone full, the key S swipes down each frame and
// cleans a table (grade, trigger, OnHit, its reaction). The table then leaves and comes back
// (deactivated and activated again), so the next frame's physics step lists it afresh.
void BM_FrameSwipeHit(benchmark::State& state) {
  Stage s;
  auto* table = Obstacle<Object_Table>(s.world, "Table", {0.0f, layout::kCleaningAreaY + 0.2f});
  s.FiveFingersDown();
  auto frame = [&] {
    s.world.input().KeyPressed(engine::Key::S);
    s.world.Frame(0.02);
    table->object().SetActive(false);
    table->object().SetActive(true);
  };
  for (int i = 0; i < 120; ++i) frame();
  const int hitsBefore = g_hits;
  const uint64_t before = counting_allocator::Allocations();
  for (auto _ : state) frame();
  ReportAllocations(state, before);
  state.counters["hits_per_iter"] =
      static_cast<double>(g_hits - hitsBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameSwipeHit);

}  // namespace

BENCHMARK_MAIN();
