#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/StaticInstance.h"
#include "common/Tags.h"
#include "engine/Camera.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiControl.h"
#include "engine/ui/UiInputRouter.h"
#include "game/music/MusicController.h"
#include "game/music/RecordingSoundPort.h"
#include "game/run/GameManager.h"
#include "game/scoring/Lifebar_Script.h"
#include "game/scoring/Score.h"
#include "game/screens/ContinueScreen.h"
#include "game/screens/GameOver.h"
#include "game/state/CurrencyTracker.h"
#include "platform/ads/AdService.h"
#include "platform/ads/HouseAdService.h"
#include "scenes/Scenes.h"
#include "support/EngineFixture.h"

// Names a parameterised case after its `name` field.
struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& c) const {
    return c.param.name;
  }
};

// The real scenes with the real house ad service, driven as a player drives them: presses on the
// screens' buttons go through UiInputRouter at the control's centre on screen, keys and focus
// loss through Input. A recording sound port stands in for the music engine, so the test plays
// its part: the first beat of a piece and the resume count-in's beats and exit.
//
// Frames are 1/64 s long: every wait of the screens (0.75 s, 1.0 s, 1.5 s) is a whole number of
// frames, so "11.75 s after the loss" is exact, not "within a frame or two".
class ScreensFixture : public EngineFixture {
 public:
  static constexpr double kTick = 1.0 / 64.0;
  using AdMode = platform::ads::HouseAdService::Mode;

 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    sound.Install();
    // Past the tutorial and the beat-skip phase: a run starts in EASY, spawning on every beat.
    settings().SetInt("TutorialDone", 1);
    settings().SetInt("SkipBeatDone", 1);
    // The intro cutscene has been seen this launch.
    GameManager::started = true;
    scenes::RegisterAll(world());
    router = std::make_unique<engine::UiInputRouter>(world());
    ContinueScreen::OnGameOver.Subscribe(this, &ScreensFixture::SeenGameOver);
  }

  void TearDown() override {
    // The overlay and the pump go before the world that holds them.
    if (ads) ads->Detach();
    router.reset();
    EngineFixture::TearDown();
    ads.reset();
  }

  // ---- time
  void Tick(int frames = 1) { Step(frames, kTick); }
  void Run(double seconds) { StepSeconds(seconds, kTick); }
  double Now() { return time().realTime; }
  // Steps until `done` holds (checked after each frame) or `limit` seconds passed; the time it
  // first held, or -1.
  template <class Done>
  double RunUntil(Done done, double limit) {
    const double end = Now() + limit;
    while (!done() && Now() < end) Tick();
    return done() ? Now() : -1.0;
  }

  // ---- services and scenes
  // The house ads in `mode`; a test that wants another mode calls this before EnterMenu.
  void UseAds(AdMode mode, double videoSeconds = 12.0) {
    if (ads) return;
    platform::ads::HouseAdService::Options options;
    options.mode = mode;
    options.videoSeconds = videoSeconds;
    ads = std::make_unique<platform::ads::HouseAdService>(options);
    ads->AttachTo(world());
    platform::ads::AdServices::Set(ads.get());
  }

  void EnterMenu() {
    UseAds(AdMode::Ok);
    world().LoadSceneNow(scenes::kMainMenuScene);
    Tick();
  }

  // Menu, game scene, StartGame, the intro, the piece's entry and first beat (spawning starts),
  // then the 3.8 s until misses count and the pause button shows: a run in full play.
  void StartRun() {
    if (world().sceneName() != scenes::kMainMenuScene) EnterMenu();
    gm()->ChangeScene(scenes::kGameScene);
    Run(GameManager::kSetupDelayReal + 0.02);
    PlayPiece();
  }
  // From StartGame on: the intro, the first piece's entry and beat, the grace before misses.
  void PlayPiece() {
    Run(GameManager::kIntroDelay + 0.05);
    ASSERT_FALSE(CurrentPiece().empty());
    sound.Fire(CurrentPiece(), MusicController::kEntry);
    sound.Fire(CurrentPiece(), MusicController::kBeat, kBeatSeconds, 0, 60000);
    Run(GameManager::kEndCountdown + 0.05);
    ASSERT_TRUE(PauseButtonShown()) << "the run is in full play";
  }

  // Life runs out at the next draining step: the real loss path (life bar, score, OnLost).
  // Returns when the continue screen has frozen the game; lossTime is that frame's time.
  void Lose() {
    Lifebar_Script::HP = 0.01f;
    for (int i = 0; i < 8 && !GameOver::GetPaused(); ++i) Tick();
    ASSERT_TRUE(GameOver::GetPaused()) << "the loss froze the game";
    lossTime = Now();
  }

  // ---- the player's hands
  // A tap on the control named `name` at its centre on screen, held for one frame, as the
  // autoplay player presses buttons. Fails the test when no such control is on screen.
  void Press(const std::string& name) {
    engine::SceneObject* obj = world().Find(name);
    ASSERT_NE(obj, nullptr) << name << " is not on screen";
    auto* rect = obj->GetComponent<engine::RectTransform>();
    engine::Canvas* canvas = engine::Canvas::Of(*obj);
    ASSERT_TRUE(rect && canvas) << name;
    const engine::Vec2 screen = engine::Camera::screenSize();
    const engine::Rect r = rect->CanvasRect(canvas->CanvasSize(screen));
    const engine::Vec2 at = canvas->CanvasToScreen(r.center(), screen);
    router->PointerDown(0, at);
    // The press lands on this control, not on one above it or on the game: a press that a
    // shield swallowed would make "nothing happens" pass for the wrong reason.
    ASSERT_EQ(router->heldControl(0), obj->GetComponent<engine::UiControl>()) << name;
    Tick();
    router->PointerUp(0, at);
    pressedAt = Now();  // the click happens here, between two frames
    Tick();
  }
  void Key(engine::Key key) {
    input().KeyPressed(key);
    Tick();
  }
  void LoseFocus() {
    input().FocusLost();
    Tick();
  }

  // ---- the music engine's part
  void CountInBeats(int beats = 4) {
    for (int i = 0; i < beats; ++i) {
      ASSERT_TRUE(sound.Fire("Play_Countdown", MusicController::kBeat, kCountInBeat,
                             static_cast<int>(i * kCountInBeat * 1000.0f),
                             static_cast<int>(beats * kCountInBeat * 1000.0f)));
      Tick();
    }
  }
  void CountInEnds() {
    ASSERT_TRUE(sound.Fire("Play_Countdown", MusicController::kExit));
    Tick();
  }
  size_t CountIns() { return sound.Calls("post Play_Countdown").size(); }
  std::string CurrentPiece() {
    MusicController* m = music();
    if (!m) return "";
    return m->musicsNames.at(static_cast<size_t>(m->currentMusic));
  }

  // ---- what is on screen
  GameManager* gm() { return static_instance::Get(GameManager::gameManager); }
  MusicController* music() { return static_instance::Get(MusicController::musicController); }
  Score* score() { return static_instance::Get(Score::score); }
  ContinueScreen* offer() { return static_instance::Get(ContinueScreen::continueScreen); }
  GameOver* over() { return static_instance::Get(GameOver::gameOverMenu); }

  bool Shown(const std::string& name) {
    engine::SceneObject* o = world().FindIncludingInactive(name);
    return o && o->activeInHierarchy();
  }
  bool PanelShown() { return Shown("ContinuePanel"); }
  bool PauseButtonShown() { return Shown("PauseButton"); }
  bool PauseMenuShown() { return Shown("PauseMenu"); }
  bool Frozen() { return time().timeScale == 0.0f && GameOver::GetPaused(); }
  bool Running() { return time().timeScale == 1.0f && !GameOver::GetPaused(); }
  std::string TextOf(const std::string& name) {
    engine::SceneObject* o = world().FindIncludingInactive(name);
    auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
    return t ? t->text : "<no text " + name + ">";
  }
  bool Interactable(const std::string& name) {
    engine::SceneObject* o = world().FindIncludingInactive(name);
    auto* b = o ? o->GetComponent<engine::Button>() : nullptr;
    return b && b->IsInteractable();
  }

  // The obstacles on the lanes and where they are.
  std::vector<engine::Vec2> Obstacles() {
    std::vector<engine::Vec2> out;
    for (const auto& holder : world().objects()) {
      const engine::SceneObject* o = holder.get();
      if (!o->destroyed() && o->CompareTag(tags::kObject) && o->activeInHierarchy())
        out.push_back(o->position());
    }
    return out;
  }

  // Every OnGameOver: its grade and the real time it came.
  struct GameOverSeen {
    int grade;
    double at;
  };
  void SeenGameOver(int grade) { gameOvers.push_back({grade, Now()}); }

  static constexpr float kBeatSeconds = 0.5f;
  static constexpr float kCountInBeat = 0.6f;

  RecordingSoundPort sound;
  std::unique_ptr<platform::ads::HouseAdService> ads;
  std::unique_ptr<engine::UiInputRouter> router;
  std::vector<GameOverSeen> gameOvers;
  double lossTime = 0.0;
  double pressedAt = 0.0;
};
