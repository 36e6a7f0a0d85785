#include "scenes/GameScene.h"

#include <memory>
#include <string>

#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/music/MusicController.h"
#include "game/run/GameLoader.h"
#include "game/run/TutorialCoach.h"
#include "game/run/Tutorial_Manager.h"
#include "scenes/GameLayout.h"
#include "scenes/GameManagerTemplate.h"
#include "scenes/GameSceneParts.h"
#include "scenes/UiParts.h"

namespace {
constexpr engine::LogTopic kLog{"scenes"};
}  // namespace

namespace scenes {
namespace {

// The gesture hint over the tutorial obstacle. The spawner fires one trigger per obstacle;
// each state nudges the hand the way the gesture goes, so the hint reads at a glance.
std::shared_ptr<const engine::AnimatorController> TutorialIndicatorController() {
  auto c = std::make_shared<engine::AnimatorController>("TutorialIndicator");
  c->AddState("Idle", engine::AnimationClip("Idle", 1.0f));
  struct Gesture {
    const char* trigger;
    engine::Vec2 offset;
  };
  const Gesture gestures[] = {
      {"Tap", {0.0f, 0.0f}},   {"Up", {0.0f, 1.4f}},    {"Down", {0.0f, -1.4f}},
      {"Left", {-1.4f, 0.0f}}, {"Right", {1.4f, 0.0f}},
  };
  for (const Gesture& g : gestures) {
    c->AddTrigger(g.trigger);
    engine::AnimationClip clip(g.trigger, 0.8f);
    clip.AddPositionKey(0.0f, {0.0f, 0.0f}).AddPositionKey(0.6f, g.offset);
    // A tap is shown as a press: the hand shrinks and comes back.
    clip.AddScaleKey(0.0f, {1.0f, 1.0f})
        .AddScaleKey(
            0.3f, g.offset == engine::Vec2{} ? engine::Vec2{0.8f, 0.8f} : engine::Vec2{1.0f, 1.0f})
        .AddScaleKey(0.6f, {1.0f, 1.0f});
    clip.AddAlphaKey(0.0f, 1.0f).AddAlphaKey(0.6f, 1.0f).AddAlphaKey(0.8f, 0.0f);
    c->AddState(g.trigger, std::move(clip));
    c->AddAnyStateTransition(g.trigger).WhenTrigger(g.trigger);
  }
  return c;
}

}  // namespace

// The order matters: the tutorial piece comes first and the game pieces follow it.
std::vector<std::string> GameMusicNames() {
  return {"Song_Tutorial", "Song_1", "Song_2", "Song_3"};
}

MusicController* BuildMusicController(engine::World& world, std::vector<std::string> musicsNames) {
  // One name would be a tutorial with no game piece after it. The caller gets null in that case,
  // and BuildGameFlow, which ignores the result, goes on to build the rest of the scene.
  if (musicsNames.size() < 2) {
    kLog.Error("SampleScene's musicsNames holds " + std::to_string(musicsNames.size()) +
               " name(s) but needs at least two (the tutorial piece, then one or more "
               "game pieces); no music controller was made, so the run has no music");
    return nullptr;
  }
  auto* music = world.CreateObject("MusicController")->AddComponent<MusicController>();
  music->musicsNames = std::move(musicsNames);
  return music;
}

void BuildGameFlow(engine::World& world, GameSceneRoots& roots) {
  world.CreateObject("GameLoader")->AddComponent<GameLoader>()->gameManager = GameManagerTemplate();
  BuildMusicController(world, GameMusicNames());
  world.CreateObject("Tutorial")->AddComponent<Tutorial_Manager>();
  // The tutorial's words, on a banner under the score: the gesture's name while its hint
  // shows, then NICE! or MISSED! TRY AGAIN.
  {
    engine::SceneObject* banner = world.CreateObject("TutorialBanner", roots.canvas);
    ui::Place(banner, {0.0f, 380.0f}, {920.0f, 220.0f});
    banner->AddComponent<engine::Image>("ui_panel_header")->color =
        engine::Color::Hex(0x1b1530, 0.5f);  // the obstacles coming down show through
    auto* coach = world.CreateObject("TutorialCoach")->AddComponent<TutorialCoach>();
    coach->words = ui::Label(world, banner, "TutorialWords", "", {0.0f, 4.0f}, {860.0f, 190.0f},
                             120, TutorialCoach::kGestureColor);
    coach->banner = banner;
    banner->SetActive(false);
  }

  // Hidden by StartGame; the spawner places it over each tutorial obstacle and shows it.
  engine::SceneObject* indicator = world.CreateObject("TutorialIndicator");
  // Two units tall (a fifth of the screen's width) and drawn over the obstacles (order 1 to 3).
  auto* hand = indicator->AddComponent<engine::SpriteRenderer>("tutorial_hand", 20);
  hand->size = {2.0f, 2.0f};
  // Invisible at rest: only a gesture's clip gives it its alpha. The scene's first frame is
  // drawn before the game hides the indicator, and would flash the hand in the middle lane.
  hand->color = engine::Color{1.0f, 1.0f, 1.0f, 0.0f};
  // Only the picture shows where the hand is: a run that draws nothing leaves its nudges out.
  indicator->AddComponent<engine::Animator>(TutorialIndicatorController())->pictureOnly = true;

  // Hidden until 3.8 s into the first game piece. The game-over screen binds its click to its
  // pause.
  engine::SceneObject* pause = world.CreateObject("PauseButton", roots.canvas);
  auto* rect = pause->AddComponent<engine::RectTransform>();
  rect->anchorMin = rect->anchorMax = {1.0f, 1.0f};
  rect->pivot = {1.0f, 1.0f};
  rect->anchoredPosition = {-40.0f, -40.0f};
  rect->sizeDelta = {140.0f, 140.0f};
  pause->AddComponent<engine::Image>()->sprite = "ui_pause";
  pause->AddComponent<engine::Button>();
}

void BuildGameScene(engine::World& world) {
  engine::SceneObject* camera = world.CreateObject("Main Camera");
  camera->SetTag(std::string(engine::Camera::kMainCameraTag));
  auto* view = camera->AddComponent<engine::Camera>();
  view->orthographicSize = game_layout::kCameraOrthographicSize;
  view->backgroundColor = engine::Color::Hex(0x1b1530);

  GameSceneRoots roots;
  roots.canvas = world.CreateObject("Canvas");
  roots.canvas->AddComponent<engine::Canvas>();
  roots.canvas->AddComponent<engine::RectTransform>();
  // The score, combo and life bar sit on a band of their own at the top, first on the canvas
  // so everything on it draws over it: the obstacles coming in pass under the band, not
  // under bare text.
  engine::SceneObject* hud = world.CreateObject("HudBackdrop", roots.canvas);
  auto* hudRect = hud->AddComponent<engine::RectTransform>();
  hudRect->anchorMin = {0.0f, 1.0f};
  hudRect->anchorMax = {1.0f, 1.0f};
  hudRect->pivot = {0.5f, 1.0f};
  hudRect->sizeDelta = {0.0f, 400.0f};
  hud->AddComponent<engine::Image>("", engine::Color::Hex(0x140f26, 0.72f));

  BuildGameFlow(world, roots);
  BuildObstacles(world, roots);
  BuildJudging(world, roots);
  BuildScoring(world, roots);
  BuildDecor(world, roots);
  BuildScreens(world, roots);
}

}  // namespace scenes
