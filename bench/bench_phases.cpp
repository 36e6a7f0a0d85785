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
#include "engine/World.h"
#include "game/music/MusicController.h"
#include "game/run/GameManager.h"
#include "game/scoring/Score.h"
#include "game/screens/ContinueScreen.h"
#include "game/screens/GameOver.h"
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

const char* PhaseName(Phase p) {
  switch (p) {
    case Phase::TUTORIAL:
      return "TUTORIAL";
    case Phase::NOOB:
      return "NOOB";
    case Phase::EASY:
      return "EASY";
    case Phase::INTERMEDIATE:
      return "INTERMEDIATE";
    case Phase::HARD:
      return "HARD";
    case Phase::ETERNALLOOP:
      return "ETERNALLOOP";
  }
  return "?";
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
  return PhaseName(gm->currentPhase);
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

}  // namespace

BENCHMARK_MAIN();
