/*
 * Runs the main menu: the intro, the buttons, the Escape key, the toast and the coin count. Panels
 * are opened and closed by swapping canvas sorting layers, so the layer itself records which one
 * is in front. Anything delayed is a routine whose handle is kept while it waits, so a later press
 * or skip can stop it, and the routine clears that handle when it resumes. The intro passes from a
 * hold routine to FadeStep through startTime and IsTrasitioning, and a key press can end either
 * stage.
 */
#include "game/screens/MenuScript.h"

#include <algorithm>
#include <string>

#include "common/ProcessState.h"
#include "common/StaticInstance.h"
#include "engine/Color.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/music/SoundPort.h"
#include "game/run/GameManager.h"
#include "game/scoring/Score.h"
#include "game/screens/AdMenu.h"
#include "game/screens/LeaderboardPanel.h"
#include "game/screens/OptionsScreen.h"
#include "game/shop/Shop.h"
#include "game/state/CurrencyTracker.h"
#include "platform/GameConfig.h"
#include "platform/ads/AdService.h"
#include "platform/links/LinkOpener.h"

namespace {
constexpr engine::LogTopic kLog{"screens"};
}  // namespace

platform::LinkOpener* MenuScript::linkOpener = nullptr;

namespace {
// The constant exists for its initialiser, which registers a reset that drops a substituted
// opener.
[[maybe_unused]] const int kReset =
    ProcessState::Register([] { MenuScript::linkOpener = nullptr; });

constexpr const char* kGameScene = "SampleScene";

// A substituted opener is looked up on each call and is not owned here; the platform one is built
// on first use and then kept.
platform::LinkOpener& Opener() {
  static platform::LinkOpener platformOpener;
  return MenuScript::linkOpener ? *MenuScript::linkOpener : platformOpener;
}
}  // namespace

// ---------------------------------------------------------------- life

void MenuScript::Created() {
  // The flag lives on GameManager, outside this component, so a menu created later in the same
  // process skips the intro and hides the cutscene.
  if (!GameManager::started) {
    GameManager::started = true;
    // A development run (--no-intro) goes straight to the menu.
    if (engine::SceneObject* c = cutscene.get(); c && !world().developmentMode) c->SetActive(true);
    cutsceneRoutine_ = StartRoutine(disableCutsceneAfterTime());
  } else {
    Post("Play_Menu");
    if (engine::SceneObject* c = cutscene.get()) c->SetActive(false);
  }
}

void MenuScript::Started() {
  Post("Play_Menu");
}

void MenuScript::EveryFrame() {
  // This must run before SkipOnAnyKey. While the intro is up, BackPressed refuses the Escape and
  // the skip then takes it; in the other order one press would end the intro and could also close
  // a panel.
  if (world().input().GetKeyDown(engine::Key::Escape)) BackPressed();
  SkipOnAnyKey();
  FadeStep();
  ShowCoins();
}

// ---------------------------------------------------------------- intro

engine::Routine MenuScript::disableCutsceneAfterTime() {
  co_await engine::WaitSeconds{kCutsceneHold};
  cutsceneRoutine_ = {};
  // The fade is timed from the end of the hold, so FadeStep must not run on an older startTime;
  // the flag is raised after it.
  startTime = static_cast<float>(world().time().time);
  IsTrasitioning = true;
}

// Smoothstep between minimum at t = 0 and maximum at t = 1, with t clamped to that range. At t =
// 0.25, s is 0.1875 - 0.03125 = 0.15625, so the result is still close to minimum; at 0.5 it is
// exactly halfway.
float MenuScript::FadeAlpha(float t) const {
  const float c = std::clamp(t, 0.0f, 1.0f);
  const float s = 3.0f * c * c - 2.0f * c * c * c;
  return maximum * s + minimum * (1.0f - s);
}

void MenuScript::FadeStep() {
  engine::SceneObject* c = cutscene.get();
  if (!IsTrasitioning || !c || !c->activeSelf()) return;
  // Runs from 1 down to 0 over duration seconds, so alpha falls from maximum to minimum; a quarter
  // of the way through, t is 0.75.
  const float t = 1.0f - (static_cast<float>(world().time().time) - startTime) / duration;
  // There is no return here: the last alpha is still written below, and FadeAlpha's clamp covers a
  // long frame that takes t under 0.
  if (t < kFadeEnd) {
    IsTrasitioning = false;
    c->SetActive(false);
  }
  const float a = FadeAlpha(t);
  engine::SceneObject* box = c->child(0);
  if (!box) return;
  // The parts are found by child index, so their order in the scene matters: the black image
  // first, then the holder of the text, then the picture, which may be a sprite or an image.
  if (engine::SceneObject* o = box->child(0))
    if (auto* image = o->GetComponent<engine::Image>()) image->color = {0.0f, 0.0f, 0.0f, a};
  if (engine::SceneObject* o = box->child(1); o && o->child(0))
    if (auto* text = o->child(0)->GetComponent<engine::Text>()) text->color = {1.0f, 1.0f, 1.0f, a};
  if (engine::SceneObject* o = box->child(2)) {
    if (auto* sprite = o->GetComponent<engine::SpriteRenderer>())
      sprite->color = {1.0f, 1.0f, 1.0f, a};
    if (auto* image = o->GetComponent<engine::Image>()) image->color = {1.0f, 1.0f, 1.0f, a};
  }
}

void MenuScript::disableCutsceneNow() {
  // Without this stop, the hold routine would later raise IsTrasitioning for a cutscene that is
  // already hidden.
  if (cutsceneRoutine_) StopRoutine(cutsceneRoutine_);
  cutsceneRoutine_ = {};
  IsTrasitioning = false;
  if (engine::SceneObject* c = cutscene.get()) c->SetActive(false);
}

void MenuScript::SkipOnAnyKey() {
  engine::SceneObject* c = cutscene.get();
  if (!c || !c->activeInHierarchy()) return;
  const engine::Input& in = world().input();
  for (int k = 0; k < static_cast<int>(engine::Key::Count); ++k) {
    if (in.GetKeyDown(static_cast<engine::Key>(k))) {
      disableCutsceneNow();
      return;
    }
  }
}

// ---------------------------------------------------------------- buttons

void MenuScript::StartPressed() {
  world().time().timeScale = 1.0f;
  if (Score* s = static_instance::Get(Score::score)) s->SetupScore();
  Post("Play_Click");
  Post("Stop_Menu");
  // A second press restarts the delay instead of leaving two scene changes pending.
  if (waitRoutine) StopRoutine(waitRoutine);
  waitRoutine = StartRoutine(waitBeforeChangeScene());
}

engine::Routine MenuScript::waitBeforeChangeScene() {
  co_await engine::WaitSeconds{kStartDelay};
  // Cleared before the scene change, so the handle no longer names a routine that is finishing.
  waitRoutine = {};
  if (GameManager* gm = static_instance::Get(GameManager::gameManager))
    gm->ChangeScene(kGameScene);
  else
    kLog.Error(
        "MenuScript finds no game controller to start the run; put a GameLoader with the "
        "GameManager template in the menu scene");
}

// Closes at most one thing per press and returns true only if it did. The guards come first, then
// the shop, the ad menu and the leaderboard.
bool MenuScript::BackPressed() {
  // The intro takes any key as a skip; the options screen has its own Escape (and just closed
  // in this frame, its Escape must not also close what lies under it).
  if (engine::SceneObject* c = cutscene.get(); c && c->activeInHierarchy()) return false;
  if (OptionsScreen::KeysAreTaken(world())) return false;
  // A video in front has its own close control and question.
  if (platform::ads::AdServices::Current().IsShowing()) return false;
  // Shop and ad menu count as open when their canvas is on the front layer, the same value that
  // the Enter and Exit methods set.
  auto onDisplay = [](const engine::SceneObject* o) {
    const auto* canvas = o ? o->GetComponent<engine::Canvas>() : nullptr;
    return canvas && canvas->sortingLayer == kOnDisplayLayer;
  };
  if (Shop* s = shop.get(); s && onDisplay(&s->object())) {
    // With a sale question up, the first Escape cancels the sale and a second one leaves the shop.
    if (engine::SceneObject* w = s->ConfirmWindow.get(); w && w->activeSelf())
      s->CancelSale();
    else
      ExitShop();
    return true;
  }
  if (AdMenu* m = adMenu.get(); m && onDisplay(&m->object())) {
    ExitAdMenu();
    return true;
  }
  // The board is found by its object name, so renaming that object in the scene would cut it off
  // from Escape. It keeps its own open flag, which is asked instead of the layer.
  if (engine::SceneObject* o = world().Find("Leaderboard"))
    if (auto* board = o->GetComponent<LeaderboardPanel>(); board && board->isOpen()) {
      board->Close();
      return true;
    }
  return false;
}

void MenuScript::ExitPressed() {
  if (GameManager* gm = static_instance::Get(GameManager::gameManager))
    gm->QuitGame();
  else
    world().Quit();  // without a controller there is nothing to save: the program still ends
}

void MenuScript::SetLayer(engine::SceneObject* panel, const char* layer) {
  if (!panel) return;
  if (auto* canvas = panel->GetComponent<engine::Canvas>()) canvas->sortingLayer = layer;
}

void MenuScript::EnterShop() {
  Shop* s = shop.get();
  if (s) s->InitializeShop();
  SetLayer(mainMenu.get(), kDefaultLayer);
  if (s) SetLayer(&s->object(), kOnDisplayLayer);
}

void MenuScript::ExitShop() {
  SetLayer(mainMenu.get(), kOnDisplayLayer);
  if (Shop* s = shop.get()) SetLayer(&s->object(), kDefaultLayer);
}

void MenuScript::EnterAdMenu() {
  SetLayer(mainMenu.get(), kDefaultLayer);
  AdMenu* m = adMenu.get();
  if (!m) return;
  SetLayer(&m->object(), kOnDisplayLayer);
  m->ShowAdPanel();
}

void MenuScript::ExitAdMenu() {
  SetLayer(mainMenu.get(), kOnDisplayLayer);
  AdMenu* m = adMenu.get();
  if (!m) return;
  SetLayer(&m->object(), kDefaultLayer);
  m->HideAdPanel();
}

void MenuScript::EnterOptions() {
  OptionsScreen* o = options.get();
  // Checked before any layer changes, so a scene without an options screen keeps its main menu in
  // front.
  if (!o) return;
  SetLayer(mainMenu.get(), kDefaultLayer);
  SetLayer(&o->object(), kOnDisplayLayer);
  o->Open();
}

void MenuScript::ExitOptions() {
  SetLayer(mainMenu.get(), kOnDisplayLayer);
  if (OptionsScreen* o = options.get()) SetLayer(&o->object(), kDefaultLayer);
}

void MenuScript::RedirectToFacebook() {
  // The opener checks the address and logs why it refuses one that is not http(s). Either way
  // the press is answered on screen: a desktop with no browser set up opens nothing.
  const std::string& link = platform::GameConfig::Current().socialLink;
  if (Opener().Open(link))
    ShowToast("Opening our page in your browser");
  else
    ShowToast("No browser opened. Visit us at\n" + link);
}

void MenuScript::ShowToast(const std::string& text) {
  engine::SceneObject* t = toast.get();
  if (!t) return;
  if (engine::Text* label = toastText.get()) label->text = text;
  t->SetActive(true);
  // The previous countdown has to go, or it would hide the new message early: a toast shown two
  // seconds after another would lose those two seconds.
  if (toastRoutine_) StopRoutine(toastRoutine_);
  toastRoutine_ = StartRoutine(HideToastLater());
}

engine::Routine MenuScript::HideToastLater() {
  co_await engine::WaitRealSeconds{kToastSeconds};
  toastRoutine_ = {};
  if (engine::SceneObject* t = toast.get()) t->SetActive(false);
}

// ---------------------------------------------------------------- helpers

void MenuScript::Post(const char* event) {
  SoundPort::Current().PostEvent(event, object());
}

// Polled every frame, so code that changes the currency need not tell the menu. The text is
// rebuilt only when the amount differs from the last one shown.
void MenuScript::ShowCoins() {
  engine::Text* t = coinsText.get();
  if (!t) return;
  const int coins = CurrencyTracker::GetCurrency();
  if (coins == shownCoins_) return;
  shownCoins_ = coins;
  t->text = std::to_string(coins);
}
