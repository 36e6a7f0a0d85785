// What a frame of the game costs in each part of a run, for each autoplay player: the menu, each
// phase of the ladder while its pieces play, the pauses between pieces (the intro and the stage
// clears), the continue offer, the count-in after a continue, and the game-over screen.
//
// Run natively it reports the frames spent in each part and how many of them allocated. Run
// under valgrind's callgrind with --collect-atstart=no it also counts instructions: only the
// frames themselves are collected (the autoplay player, the game's frame and the run's summary,
// as a headless run does them), and the counts are written out, one dump per stretch of frames
// in the same part, labelled "phases|<player>|<part>|<frames>". scripts/bench.sh sums them into
// instructions per frame.
#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(label) ((void)(label))
#endif

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

#include "CountingAllocator.h"
#include "app/run/GameSession.h"
#include "app/run/HeadlessRunner.h"
#include "common/Enums.h"
#include "common/ProcessState.h"
#include "common/StaticInstance.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "game/music/MusicController.h"
#include "game/obstacles/ScrollBackground.h"
#include "game/run/GameManager.h"
#include "game/scoring/Score.h"
#include "game/screens/ContinueScreen.h"
#include "game/screens/GameOver.h"
#include "scenes/GameLayout.h"
#include "scenes/Scenes.h"

namespace {

// The frozen stretches of a run, told by the game's own channels: a loss freezes the game (the
// offer follows when the run has a continue left, else the game-over screen); a continue starts
// the resume wait and the count-in; the count-in's end lets the game move again.
enum class Frozen { No, Offer, CountIn, Ending };
Frozen frozen = Frozen::No;
void OnLost(int) {
  frozen = ContinueScreen::canContinue ? Frozen::Offer : Frozen::Ending;
}
void OnContinued(bool) {
  frozen = Frozen::CountIn;
}
void OnCountdownExit() {
  frozen = Frozen::No;
}

// The part of the run the frame just stepped belongs to. A frame that loaded a scene is a part
// of its own: building a scene is a one-off cost, not the scene's cost per frame.
const char* PartOf(const engine::World& world, uint64_t& loads) {
  if (world.sceneLoadCount() != loads) {
    loads = world.sceneLoadCount();
    frozen = Frozen::No;
    return "scene-load";
  }
  if (world.sceneName() != scenes::kGameScene) return "menu";
  const GameOver* over = static_instance::Get(GameOver::gameOverMenu);
  if (over && over->gameOverShown()) return "game-over";
  if (over && over->pauseMenuShown()) return "pause";
  switch (frozen) {
    case Frozen::Offer:
      return "offer";
    case Frozen::CountIn:
      return "count-in";
    case Frozen::Ending:
      return "game-over";
    case Frozen::No:
      break;
  }
  const GameManager* gm = static_instance::Get(GameManager::gameManager);
  if (!gm) return "menu";
  // Before the first piece (the intro) and between pieces (the stage clear) nothing spawns.
  if (gm->clearingStage() || world.time().timeSinceSceneLoad < GameManager::kIntroDelay)
    return "between-pieces";
  return ToString(gm->currentPhase);
}

struct Part {
  int64_t frames = 0;
  int64_t allocatingFrames = 0;
};

void BM_FramesByPart(benchmark::State& state, const char* skill, int runs) {
  engine::Log::SetVerbose(false);
  std::map<std::string, Part> parts;
  for (auto _ : state) {
    ProcessState::ResetAll();
    AppOptions o;
    o.headless = true;
    o.autoplay = skill;
    o.minutes = 25.0;
    o.seed = 1;
    o.runs = runs;
    // A player who loses is offered a continue, watches the video and plays on, so the offer
    // and the count-in are measured too.
    o.continueChoice = "video";
    o.ads = "ok";
    o.dataDir = (std::filesystem::temp_directory_path() /
                 ("beatsweep-bench-phases-" + std::to_string(::getpid())))
                    .string();
    std::filesystem::remove_all(o.dataDir);
    HeadlessRunner runner(o);
    runner.Begin();
    Score::OnLost.Subscribe(&OnLost);
    ContinueScreen::OnContinued.Subscribe(&OnContinued);
    MusicController::onCountdownExit.Subscribe(&OnCountdownExit);
    frozen = Frozen::No;
    const engine::World& world = runner.session().world();
    uint64_t loads = world.sceneLoadCount();
    std::string stretch;  // the part of the frames collected since the last dump
    int64_t stretchFrames = 0;
    char label[96];
    auto dump = [&] {
      if (stretchFrames == 0) return;
      std::snprintf(label, sizeof label, "phases|%s|%s|%lld", skill, stretch.c_str(),
                    static_cast<long long>(stretchFrames));
      CALLGRIND_DUMP_STATS_AT(label);
      stretchFrames = 0;
    };
    for (;;) {
      const uint64_t before = counting_allocator::Allocations();
      CALLGRIND_TOGGLE_COLLECT;
      const bool more = runner.StepFrame();
      CALLGRIND_TOGGLE_COLLECT;
      const bool allocated = counting_allocator::Allocations() != before;
      const char* part = PartOf(world, loads);
      if (part != stretch) {
        dump();
        stretch = part;
      }
      ++stretchFrames;
      Part& p = parts[stretch];
      ++p.frames;
      if (allocated) ++p.allocatingFrames;
      if (!more) break;
    }
    dump();
    runner.Finish();
    std::filesystem::remove_all(o.dataDir);
  }
  for (const auto& [name, p] : parts) {
    state.counters[name + "_frames"] = static_cast<double>(p.frames);
    state.counters[name + "_allocating"] = static_cast<double>(p.allocatingFrames);
  }
}
// 25 minutes each: the perfect and the good player climb to ETERNALLOOP; the sloppy one loses
// in HARD, continues once, and plays a second run after the game over.
BENCHMARK_CAPTURE(BM_FramesByPart, perfect, "perfect", 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_FramesByPart, good, "good", 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_FramesByPart, sloppy, "sloppy", 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The scrolling ground alone, as the game scene builds it (28 boards under the wrap volume, the
// game's ScrollBackground), at the lane speeds of a slow and a fast stage: what the ground costs
// a frame, once it scrolls. The counts under callgrind are dumped as for the parts above, the
// "player" being "ground" and the part its speed in units a second.
void BM_GroundAtSpeed(benchmark::State& state) {
  namespace layout = game_layout;
  const auto speed = static_cast<float>(state.range(0));
  engine::Log::SetVerbose(false);
  ProcessState::ResetAll();
  int64_t allocatingFrames = 0;
  for (auto _ : state) {
    engine::World world;
    engine::SceneObject* ground = world.CreateObject("Ground");
    const float volumeHeight = layout::kGroundVolumeTopY - layout::kGroundVolumeBottomY;
    ground->SetPosition({0.0f, (layout::kGroundVolumeTopY + layout::kGroundVolumeBottomY) * 0.5f});
    auto* wrap =
        ground->AddComponent<engine::BoxTrigger>(engine::Vec2{layout::kWorldWidth, volumeHeight});
    wrap->SetLayers(layout::kGroundLayer);
    wrap->SetReportsWith(layout::kGroundLayer);
    auto* scroll = ground->AddComponent<ScrollBackground>();
    scroll->_groundSkins.push_back("default_ground");
    scroll->speed = speed;
    for (int i = 0; i < layout::kGroundTileCount; ++i) {
      engine::SceneObject* tile = world.CreateObject("GroundTile" + std::to_string(i), ground);
      tile->SetTag("Background");
      tile->SetPosition(
          {0.0f, layout::kGroundFirstTileY + layout::kGroundTileHeight * static_cast<float>(i)});
      tile->AddComponent<engine::SpriteRenderer>(scroll->_groundSkins[0],
                                                 layout::kGroundSortingOrder);
      auto* board = tile->AddComponent<engine::BoxTrigger>(
          engine::Vec2{layout::kGroundTileWidth - 0.5f, layout::kGroundTileHeight});
      board->SetLayers(layout::kGroundLayer);
      board->SetReportsWith(layout::kGroundLayer);
      tile->AddComponent<engine::Body>();
    }
    // Past the intro (the ground stands still for its first 2.86 s), and every board wrapped.
    for (int i = 0; i < 60 * 60; ++i) world.Frame(1.0 / 60.0);
    constexpr int kFrames = 60 * 60;
    for (int i = 0; i < kFrames; ++i) {
      const uint64_t before = counting_allocator::Allocations();
      CALLGRIND_TOGGLE_COLLECT;
      world.Frame(1.0 / 60.0);
      CALLGRIND_TOGGLE_COLLECT;
      if (counting_allocator::Allocations() != before) ++allocatingFrames;
    }
    char label[96];
    std::snprintf(label, sizeof label, "phases|ground|%d|%d", static_cast<int>(speed), kFrames);
    CALLGRIND_DUMP_STATS_AT(label);
  }
  state.counters["allocating_frames"] = static_cast<double>(allocatingFrames);
}
// Lanes run at beat / 3 + 10 / (divisor x beat) units a second: about 1.5 in the tutorial, 3 in
// NOOB and EASY, 10 in HARD, 20 in ETERNALLOOP.
BENCHMARK(BM_GroundAtSpeed)->Arg(3)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
