#include "scenes/MainMenuScene.h"

#include <string>

#include "engine/Camera.h"
#include "engine/Color.h"
#include "engine/SceneObject.h"
#include "engine/SortingLayers.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/run/GameLoader.h"
#include "game/scoring/Score.h"
#include "game/screens/AdController.h"
#include "game/screens/AdMenu.h"
#include "game/screens/MenuScript.h"
#include "game/screens/OptionsScreen.h"
#include "game/shop/Shop.h"
#include "scenes/GameManagerTemplate.h"
#include "scenes/MenuOptions.h"
#include "scenes/MenuParts.h"

namespace scenes {
namespace menu {

using engine::Color;
using engine::SceneObject;
using engine::TextAlignment;
using engine::Vec2;

SceneObject* PanelCanvas(engine::World& world, const std::string& name, int sortingOrder) {
  SceneObject* obj = world.CreateObject(name);
  auto* canvas = obj->AddComponent<engine::Canvas>();
  canvas->sortingLayer = MenuScript::kDefaultLayer;
  canvas->sortingOrder = sortingOrder;
  obj->AddComponent<engine::RectTransform>();
  return obj;
}

namespace {

// A round icon button in a corner, with its caption under it.
engine::Button* CornerButton(engine::World& world, SceneObject* parent, const std::string& name,
                             const std::string& icon, const std::string& caption, Vec2 position,
                             Vec2 anchor) {
  SceneObject* obj = world.CreateObject(name, parent);
  Place(obj, position, {150.0f, 150.0f}, anchor);
  obj->AddComponent<engine::Image>(icon)->preserveAspect = true;
  auto* button = obj->AddComponent<engine::Button>();
  // The caption sits under the icon, beside the button rather than in it: a label inside an
  // icon's picture would have to fit a 150 pixel circle.
  engine::Text* label = Label(world, parent, name + " Label", caption,
                              position + Vec2{0.0f, -108.0f}, {260.0f, 54.0f}, 34, kCream);
  label->object().GetComponent<engine::RectTransform>()->anchorMin = anchor;
  label->object().GetComponent<engine::RectTransform>()->anchorMax = anchor;
  return button;
}

// The wallet (top left; the menu rewrites it) and the best score (top right; the menu's Score
// writes "HIGHSCORE\n<best>" into both texts, the shadow twin first).
void BuildTopBar(engine::World& world, SceneObject* panel, MenuScript* script) {
  SceneObject* wallet = world.CreateObject("Wallet", panel);
  Place(wallet, {40.0f, -44.0f}, {340.0f, 116.0f}, {0.0f, 1.0f})->pivot = {0.0f, 1.0f};
  wallet->AddComponent<engine::Image>("ui_panel_header")->color = kPanelFill;
  Picture(world, wallet, "WalletCoin", "ui_coin", {-104.0f, 4.0f}, {84.0f, 84.0f});
  script->coinsText = Label(world, wallet, "WalletCoins", "0", {46.0f, 4.0f}, {190.0f, 96.0f}, 58,
                            kGold, TextAlignment::Left);

  for (const bool back : {true, false}) {
    const std::string name =
        back ? std::string(Score::kMaxScore) + Score::kBackSuffix : std::string(Score::kMaxScore);
    SceneObject* best = world.CreateObject(name, panel);
    const Vec2 shadow = back ? Vec2{4.0f, -4.0f} : Vec2{};
    Place(best, Vec2{-44.0f, -40.0f} + shadow, {440.0f, 130.0f}, {1.0f, 1.0f})->pivot = {1.0f,
                                                                                         1.0f};
    auto* t = best->AddComponent<engine::Text>("HIGHSCORE\n0");
    t->fontSize = 46;
    t->bold = true;
    t->alignment = TextAlignment::Right;
    t->color = back ? Color{0.08f, 0.08f, 0.16f, 0.85f} : Color::White();
  }
}

SceneObject* BuildMainPanel(engine::World& world, MenuScript* script) {
  SceneObject* panel = PanelCanvas(world, "MainMenu", kMainMenuOrder);
  panel->GetComponent<engine::Canvas>()->sortingLayer = MenuScript::kOnDisplayLayer;
  Shield(world, panel);

  // The night street behind the menu, over the whole canvas (it also hides the panels sent
  // behind it), and the logo above.
  SceneObject* backdrop = world.CreateObject("Backdrop", panel);
  Stretch(backdrop);
  backdrop->AddComponent<engine::Image>("ui_menu_backdrop");
  SceneObject* logo = world.CreateObject("Logo", panel);
  Place(logo, {0.0f, 420.0f}, {860.0f, 520.0f});
  logo->AddComponent<engine::Image>("ui_logo")->preserveAspect = true;

  BuildTopBar(world, panel, script);

  MakeButton(world, panel, "StartButton", "ui_button_green", {0.0f, -130.0f}, {640.0f, 200.0f},
             "PLAY", "ui_play", 84)
      ->onClick.Subscribe(script, &MenuScript::StartPressed);
  MakeButton(world, panel, "ShopButton", "ui_button_orange", {0.0f, -360.0f}, {640.0f, 160.0f},
             "SKINS", "ui_shop")
      ->onClick.Subscribe(script, &MenuScript::EnterShop);
  MakeButton(world, panel, "FreeCoinsButton", "ui_button_pink", {0.0f, -550.0f}, {640.0f, 160.0f},
             "FREE COINS", "ui_video", 60)
      ->onClick.Subscribe(script, &MenuScript::EnterAdMenu);
  // Under the leaderboard button, between the two corner buttons' captions.
  MakeButton(world, panel, "OptionsButton", "ui_button", {0.0f, -878.0f}, {440.0f, 104.0f},
             "OPTIONS", "ui_sound", 44)
      ->onClick.Subscribe(script, &MenuScript::EnterOptions);
  // Opens the shared board's screen; BuildLeaderboard binds it. At 44 px the label is about
  // 370 px wide and clears the star.
  MakeButton(world, panel, "LeaderboardButton", "ui_button", {0.0f, -730.0f}, {560.0f, 140.0f},
             "LEADERBOARD", "ui_star", 44);

  CornerButton(world, panel, "SocialButton", "ui_social", "Follow us", {130.0f, 190.0f},
               {0.0f, 0.0f})
      ->onClick.Subscribe(script, &MenuScript::RedirectToFacebook);
  CornerButton(world, panel, "ExitButton", "ui_close", "Quit", {-130.0f, 190.0f}, {1.0f, 0.0f})
      ->onClick.Subscribe(script, &MenuScript::ExitPressed);

  // The social button's note, in the gap between the logo and PLAY.
  SceneObject* toast = world.CreateObject("SocialToast", panel);
  Place(toast, {0.0f, 65.0f}, {920.0f, 150.0f});
  toast->AddComponent<engine::Image>("ui_panel_header")->color = kPanelFill;
  script->toastText =
      Label(world, toast, "SocialToastText", "", {0.0f, 0.0f}, {860.0f, 130.0f}, 40, kCream);
  toast->SetActive(false);
  script->toast = toast;
  return panel;
}

// The intro: a black card, a caption and the morning-after picture over everything, skipped by
// a click or a touch on it (and by any key: MenuScript). Inactive until the menu's first
// appearance shows it.
SceneObject* BuildCutscene(engine::World& world, MenuScript* script) {
  SceneObject* cutscene = PanelCanvas(world, "Cutscene", kCutsceneOrder);
  cutscene->GetComponent<engine::Canvas>()->sortingLayer = MenuScript::kOnDisplayLayer;
  cutscene->AddComponent<engine::Button>()->onClick.Subscribe(script,
                                                              &MenuScript::disableCutsceneNow);
  SceneObject* box = world.CreateObject("Container", cutscene);
  Stretch(box);
  SceneObject* black = world.CreateObject("Black", box);
  Stretch(black);
  black->AddComponent<engine::Image>("", Color{0.0f, 0.0f, 0.0f, 1.0f});

  // The caption is the container's second child (the fade's order) but must draw over the
  // picture's dark sky, so it has a canvas of its own one step above the intro's.
  SceneObject* caption = world.CreateObject("Caption", box);
  auto* captionCanvas = caption->AddComponent<engine::Canvas>();
  captionCanvas->sortingLayer = MenuScript::kOnDisplayLayer;
  captionCanvas->sortingOrder = kCutsceneOrder + 1;
  caption->AddComponent<engine::RectTransform>();
  SceneObject* text = world.CreateObject("Text", caption);
  Place(text, {0.0f, 600.0f}, {1000.0f, 420.0f});
  auto* t = text->AddComponent<engine::Text>(
      "The street partied all night.\n\nThis morning, somebody\nhas to sweep it up.");
  t->fontSize = 58;
  t->bold = true;
  t->color = Color::White();
  Label(world, caption, "SkipHint", "tap or press any key to skip", {0.0f, -880.0f},
        {900.0f, 60.0f}, 34, Color{1.0f, 1.0f, 1.0f, 0.6f});

  SceneObject* picture = world.CreateObject("Picture", box);
  Stretch(picture);
  picture->AddComponent<engine::Image>("ui_intro_cutscene");
  cutscene->SetActive(false);
  return cutscene;
}

}  // namespace
}  // namespace menu

void BuildMainMenuScene(engine::World& world) {
  // "OnDisplay" draws over "Default": the panel in front is the one on it.
  engine::SortingLayers::Register(MenuScript::kOnDisplayLayer, 1);

  // The loader comes first, so the controller exists before anything else in the menu starts.
  world.CreateObject("GameLoader")->AddComponent<GameLoader>()->gameManager = GameManagerTemplate();

  engine::SceneObject* camera = world.CreateObject("Main Camera");
  camera->SetTag(std::string(engine::Camera::kMainCameraTag));
  camera->AddComponent<engine::Camera>();

  // The first one made serves every scene; the copy a later menu brings removes itself.
  world.CreateObject("AdController")->AddComponent<AdController>();
  // The menu's Score only writes the best-score texts.
  world.CreateObject("Score")->AddComponent<Score>();

  auto* script = world.CreateObject("Menu")->AddComponent<MenuScript>();
  script->mainMenu = menu::BuildMainPanel(world, script);
  script->shop = menu::BuildShop(world, script);
  script->adMenu = menu::BuildAdMenu(world, script);
  OptionsScreen* options =
      BuildOptionsScreen(world, MenuScript::kDefaultLayer, menu::kOptionsOrder);
  options->onClosed.Subscribe(script, &MenuScript::ExitOptions);
  script->options = options;
  menu::BuildLeaderboard(world, script->mainMenu.get());
  script->cutscene = menu::BuildCutscene(world, script);
}

}  // namespace scenes
