// The screens of the game scene: the continue offer, the game-over screen, the pause menu and the
// count-in, on a canvas of their own above the score and the life bar. Canvas pixels of the
// 1080 x 1920 reference; y up, (0, 0) at the centre for the default anchors.
#include <memory>
#include <string>

#include "engine/Color.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/scoring/Score.h"
#include "game/screens/AdController.h"
#include "game/screens/ContinueScreen.h"
#include "game/screens/CountInDisplay.h"
#include "game/screens/GameOver.h"
#include "game/screens/GameOverRank.h"
#include "game/screens/OptionsScreen.h"
#include "scenes/GameLayout.h"
#include "scenes/GameSceneParts.h"
#include "scenes/MenuOptions.h"
#include "scenes/UiParts.h"

namespace scenes {
namespace {

using engine::Color;
using engine::SceneObject;
using engine::TextAlignment;
using engine::Vec2;

using ui::Dim;
using ui::kGold;
using ui::kLilac;
using ui::Label;
using ui::MakeButton;
using ui::Picture;
using ui::Place;
using ui::Stretch;
constexpr Color kPink = Color::Hex(0xFF5FA2);
// Above the main canvas (score, combo, life bar), below the ad service's videos.
constexpr int kScreensSortingOrder = 10;

// The game-over screen pops in: from 70% to a slight overshoot and back to full size, on real
// time (the game is frozen behind it).
std::shared_ptr<const engine::AnimatorController> GameOverController() {
  auto c = std::make_shared<engine::AnimatorController>("GameOver");
  c->AddTrigger(GameOver::kTriggerGameOver);
  c->AddState("Hidden", engine::AnimationClip("Hidden", 1.0f));
  engine::AnimationClip show("Show", 0.45f);
  show.AddScaleKey(0.0f, {0.7f, 0.7f})
      .AddScaleKey(0.28f, {1.05f, 1.05f})
      .AddScaleKey(0.45f, {1.0f, 1.0f});
  c->AddState("Show", std::move(show), /*loop=*/false);
  c->AddAnyStateTransition("Show").WhenTrigger(GameOver::kTriggerGameOver);
  return c;
}

// A count-in number grows in and settles on each beat.
std::shared_ptr<const engine::AnimatorController> CountPopController() {
  auto c = std::make_shared<engine::AnimatorController>("CountIn");
  c->AddTrigger(CountInDisplay::kBeatTrigger);
  c->AddState("Rest", engine::AnimationClip("Rest", 1.0f));
  engine::AnimationClip pop("Pop", 0.3f);
  pop.AddScaleKey(0.0f, {1.6f, 1.6f})
      .AddScaleKey(0.18f, {0.95f, 0.95f})
      .AddScaleKey(0.3f, {1.0f, 1.0f});
  pop.AddAlphaKey(0.0f, 0.2f).AddAlphaKey(0.12f, 1.0f);
  c->AddState("Pop", std::move(pop), /*loop=*/false);
  c->AddAnyStateTransition("Pop").WhenTrigger(CountInDisplay::kBeatTrigger);
  return c;
}

void BuildContinueScreen(engine::World& world, SceneObject* canvas) {
  SceneObject* root = world.CreateObject("ContinueScreen", canvas);
  Stretch(root);
  auto* screen = root->AddComponent<ContinueScreen>();

  SceneObject* panel = world.CreateObject("ContinuePanel", root);
  Stretch(panel);
  Dim(world, panel, "ContinueDim");
  SceneObject* box = world.CreateObject("ContinueBox", panel);
  Place(box, {0.0f, 40.0f}, {900.0f, 1260.0f});
  box->AddComponent<engine::Image>("ui_panel");
  SceneObject* header = world.CreateObject("ContinueHeader", box);
  Place(header, {0.0f, 560.0f}, {760.0f, 166.0f});
  header->AddComponent<engine::Image>("ui_panel_header");
  Label(world, header, "ContinueTitle", "CONTINUE?", {0.0f, 6.0f}, {720.0f, 150.0f}, 84,
        Color::White());
  Label(world, box, "ContinueHint", "Keep your score and combo going", {0.0f, 420.0f},
        {820.0f, 70.0f}, 40, kLilac);
  // The countdown: large and readable from across a room.
  screen->CounterText =
      Label(world, box, "CounterText", "10", {0.0f, 200.0f}, {600.0f, 340.0f}, 300, kGold);

  screen->PayButton = MakeButton(world, box, "PayButton", "ui_button_orange", {0.0f, -80.0f},
                                 {700.0f, 170.0f}, "CONTINUE  25", "ui_coin", 58);
  screen->PayButton->onClick.Subscribe(screen, &ContinueScreen::OnBuyContinue);
  screen->WalletText =
      Label(world, box, "WalletText", "YOU HAVE 0", {0.0f, -200.0f}, {700.0f, 60.0f}, 40, kLilac);
  screen->VideoButton = MakeButton(world, box, "VideoButton", "ui_button_green", {0.0f, -340.0f},
                                   {700.0f, 170.0f}, "WATCH VIDEO", "ui_video", 58);
  screen->VideoButton->onClick.Subscribe(screen, &ContinueScreen::OnWatchAd);
  auto* no = MakeButton(world, box, "NoThanksButton", "ui_button_pink", {0.0f, -520.0f},
                        {460.0f, 120.0f}, "NO THANKS", "", 46);
  no->onClick.Subscribe(screen, &ContinueScreen::OnDecline);

  // Shown while a chosen video is on its way, so a frozen run never shows nothing.
  SceneObject* waiting = world.CreateObject("VideoWaiting", root);
  Stretch(waiting);
  waiting->AddComponent<engine::Image>("", ui::kDim);
  Label(world, waiting, "VideoWaitingText", "LOADING VIDEO...", {0.0f, 0.0f}, {900.0f, 120.0f}, 64,
        Color::White());
  screen->VideoWaiting = waiting;
}

void BuildGameOverScreen(engine::World& world, SceneObject* canvas) {
  SceneObject* root = world.CreateObject("GameOver", canvas);
  Stretch(root);
  auto* anim = root->AddComponent<engine::Animator>(GameOverController());
  anim->realTime = true;
  auto* screen = root->AddComponent<GameOver>();
  for (const char* skin : game_layout::kSkinNames) {
    GameOver::PolaroidSkinArray pictures;
    for (int g = 0; g < 3; ++g)
      pictures.array[static_cast<size_t>(g)] = std::string(skin) + "_polaroid_" + std::to_string(g);
    screen->polaroids.push_back(pictures);
  }

  Dim(world, root, "GameOverDim");
  SceneObject* box = world.CreateObject("GameOverPanel", root);
  Place(box, {0.0f, 0.0f}, {940.0f, 1560.0f});
  box->AddComponent<engine::Image>("ui_panel");
  SceneObject* header = world.CreateObject("GameOverHeader", box);
  Place(header, {0.0f, 700.0f}, {800.0f, 175.0f});
  header->AddComponent<engine::Image>("ui_panel_header");
  Label(world, header, "GameOverTitle", "GAME OVER", {0.0f, 6.0f}, {760.0f, 160.0f}, 88,
        Color::White());

  Picture(world, box, GameOver::kCleanLevel, "clean_level", {0.0f, 250.0f}, {520.0f, 607.0f});

  // The score's new-best notice moves onto the panel, so it shows above the dim backdrop: in
  // the band between the header (its bottom at y = 612) and the polaroid (its top at 553), on
  // neither of them. The score shows it on a new best.
  if (SceneObject* best = world.FindIncludingInactive(Score::kNewHighscoreText)) {
    best->SetParent(box);
    if (auto* rect = best->GetComponent<engine::RectTransform>()) {
      rect->anchorMin = rect->anchorMax = rect->pivot = {0.5f, 0.5f};
      rect->anchoredPosition = {0.0f, 583.0f};
      rect->sizeDelta = {760.0f, 56.0f};
    }
    if (auto* text = best->GetComponent<engine::Text>()) text->fontSize = 44;
  }

  Label(world, box, "YourScoreLabel", "SCORE", {0.0f, -110.0f}, {700.0f, 60.0f}, 44, kLilac);
  Label(world, box, GameOver::kYourScore, "0", {0.0f, -190.0f}, {800.0f, 120.0f}, 104,
        Color::White());

  // "12X " and then the coin, read as "12 times a coin": the count ends just left of the
  // middle and the coin sits right of it, so one to three digits stay about centred.
  SceneObject* coins = world.CreateObject(GameOver::kCoinsEarned, box);
  Place(coins, {0.0f, -320.0f}, {520.0f, 100.0f});
  Label(world, coins, GameOver::kCoinsText, "0X ", {-120.0f, 0.0f}, {280.0f, 100.0f}, 72, kGold,
        TextAlignment::Right);
  Picture(world, coins, "CoinsIcon", "ui_coin", {52.0f, 0.0f}, {90.0f, 90.0f});

  // The player's place on the shared board, between the coins and the buttons. The component
  // sits on the screen's root, which stays active, so it hears the game over while the panel
  // is still hidden. 32 px: the longest line, the offline one, is 804 px wide in DejaVu Bold.
  root->AddComponent<GameOverRank>()->rankText =
      Label(world, box, GameOverRank::kRankText, "", {0.0f, -412.0f}, {880.0f, 60.0f}, 32, kLilac);

  auto* restart = MakeButton(world, box, GameOver::kRestart, "ui_button_green", {-215.0f, -560.0f},
                             {400.0f, 170.0f}, "RETRY", "ui_restart", 56);
  restart->onClick.Subscribe(screen, &GameOver::Restart);
  auto* menu = MakeButton(world, box, GameOver::kMainMenu, "ui_button", {215.0f, -560.0f},
                          {400.0f, 170.0f}, "MENU", "ui_menu", 56);
  menu->onClick.Subscribe(screen, &GameOver::MainMenu);

  // The pause menu: not one of the game-over pictures, so it sits beside the screen.
  SceneObject* pause = world.CreateObject("PauseMenu", canvas);
  Stretch(pause);
  Dim(world, pause, "PauseDim");
  SceneObject* pbox = world.CreateObject("PausePanel", pause);
  Place(pbox, {0.0f, 0.0f}, {840.0f, 1000.0f});
  pbox->AddComponent<engine::Image>("ui_panel");
  SceneObject* pheader = world.CreateObject("PauseHeader", pbox);
  Place(pheader, {0.0f, 430.0f}, {700.0f, 153.0f});
  pheader->AddComponent<engine::Image>("ui_panel_header");
  Label(world, pheader, "PauseTitle", "PAUSED", {0.0f, 6.0f}, {660.0f, 140.0f}, 84, Color::White());
  MakeButton(world, pbox, "ResumeButton", "ui_button_green", {0.0f, 180.0f}, {640.0f, 170.0f},
             "RESUME", "ui_play")
      ->onClick.Subscribe(screen, &GameOver::Resume);
  // Both lose the run: each asks once (GameOver rewrites their labels and the hint).
  auto labelOf = [](engine::Button* b) {
    SceneObject* o = b->object().FindChild(b->object().name() + " Label");
    return o ? o->GetComponent<engine::Text>() : nullptr;
  };
  engine::Button* restartRun =
      MakeButton(world, pbox, "PauseRestartButton", "ui_button_orange", {0.0f, -40.0f},
                 {640.0f, 170.0f}, "RESTART", "ui_restart");
  restartRun->onClick.Subscribe(screen, &GameOver::PauseRestartPressed);
  screen->pauseRestartLabel = labelOf(restartRun);
  engine::Button* toMenu = MakeButton(world, pbox, "PauseMainMenuButton", "ui_button",
                                      {0.0f, -260.0f}, {640.0f, 170.0f}, "MAIN MENU", "ui_menu");
  toMenu->onClick.Subscribe(screen, &GameOver::PauseMainMenuPressed);
  screen->pauseMenuLabel = labelOf(toMenu);
  screen->pauseHint =
      Label(world, pbox, "PauseHint", "Esc resumes", {0.0f, -410.0f}, {640.0f, 60.0f}, 38, kLilac);
  // Options: under the pause panel, opening the options screen over it (on its own canvas above
  // this one; the game stays frozen while it is open).
  OptionsScreen* options = BuildOptionsScreen(world, "Default", kScreensSortingOrder + 5);
  MakeButton(world, pause, "PauseOptionsButton", "ui_button", {0.0f, -600.0f}, {520.0f, 140.0f},
             "OPTIONS", "ui_sound")
      ->onClick.Subscribe(options, &OptionsScreen::Open);
  pause->SetActive(false);
  screen->pauseMenu = pause;

  // The in-run pause button (made with the game flow) pauses through this screen.
  if (SceneObject* button = world.FindIncludingInactive("PauseButton"))
    if (auto* b = button->GetComponent<engine::Button>())
      b->onClick.Subscribe(screen, &GameOver::PauseGame);
}

void BuildCountIn(engine::World& world, SceneObject* canvas) {
  SceneObject* root = world.CreateObject("CountIn", canvas);
  Stretch(root);
  auto* display = root->AddComponent<CountInDisplay>();
  engine::Text* text =
      Label(world, root, "CountInText", "3", {0.0f, 120.0f}, {800.0f, 420.0f}, 320, kPink);
  auto* pop = text->object().AddComponent<engine::Animator>(CountPopController());
  pop->realTime = true;
  display->countText = text;
  display->pop = pop;
  // Hidden from the start, not only once the display starts: the scene's first frame is drawn
  // before that, and would flash a big "3" over the lanes.
  text->object().SetActive(false);
}

}  // namespace

void BuildScreens(engine::World& world, GameSceneRoots& /*roots*/) {
  SceneObject* canvas = world.CreateObject("ScreensCanvas");
  auto* c = canvas->AddComponent<engine::Canvas>();
  c->sortingOrder = kScreensSortingOrder;
  canvas->AddComponent<engine::RectTransform>();
  BuildCountIn(world, canvas);
  BuildContinueScreen(world, canvas);
  BuildGameOverScreen(world, canvas);

  // The gateway to the ad service; the menu's copy, made first, usually serves instead.
  world.CreateObject("AdController")->AddComponent<AdController>();
}

}  // namespace scenes
