// The ad menu: a dialogue that offers 20 coins for a video, and the coin that pops up, shines and
// fades when a video was watched to the end.
#include <memory>
#include <string>

#include "engine/Color.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/screens/AdController.h"
#include "game/screens/AdMenu.h"
#include "game/screens/MenuScript.h"
#include "scenes/MenuParts.h"

namespace scenes::menu {
namespace {

using engine::Color;
using engine::SceneObject;

// Rest (invisible) until "SpawnCoin": the coin grows in with an overshoot and shines; with
// "FadeAway" set it then swells and fades over 0.8 s. Another reward starts it again.
std::shared_ptr<const engine::AnimatorController> CoinController() {
  auto c = std::make_shared<engine::AnimatorController>("RewardCoin");
  c->AddTrigger(AdMenu::kSpawnCoin);
  c->AddBool(AdMenu::kFadeAway);
  engine::AnimationClip rest("Rest", 1.0f);
  rest.AddAlphaKey(0.0f, 0.0f);
  c->AddState("Rest", std::move(rest));
  engine::AnimationClip pop("Spawn", 0.5f);
  pop.AddScaleKey(0.0f, {0.2f, 0.2f}).AddScaleKey(0.3f, {1.2f, 1.2f}).AddScaleKey(0.5f, {1, 1});
  pop.AddAlphaKey(0.0f, 0.0f).AddAlphaKey(0.15f, 1.0f);
  c->AddState("Spawn", std::move(pop), /*loop=*/false);
  engine::AnimationClip shine("Shine", 0.9f);
  shine.AddScaleKey(0.0f, {1, 1}).AddScaleKey(0.45f, {1.08f, 1.08f}).AddScaleKey(0.9f, {1, 1});
  c->AddState("Shine", std::move(shine), /*loop=*/false);
  engine::AnimationClip fade("Gone", 0.8f);
  fade.AddScaleKey(0.0f, {1, 1}).AddScaleKey(0.8f, {1.4f, 1.4f});
  fade.AddAlphaKey(0.0f, 1.0f).AddAlphaKey(0.8f, 0.0f);
  c->AddState("Gone", std::move(fade), /*loop=*/false);
  c->AddAnyStateTransition("Spawn").WhenTrigger(AdMenu::kSpawnCoin);
  c->AddTransition("Spawn", "Shine").WaitForEnd(1.0f);
  c->AddTransition("Shine", "Gone").WaitForEnd(1.0f).WhenBool(AdMenu::kFadeAway, true);
  c->AddTransition("Gone", "Rest").WaitForEnd(1.0f);
  return c;
}

}  // namespace

AdMenu* BuildAdMenu(engine::World& world, MenuScript* menu) {
  SceneObject* canvas = PanelCanvas(world, "AdMenu", kAdMenuOrder);
  auto* ads = canvas->AddComponent<AdMenu>();
  Shield(world, canvas);
  ui::Dim(world, canvas, "AdDim");

  SceneObject* box = world.CreateObject("AdDialogue", canvas);
  Place(box, {0.0f, -60.0f}, {880.0f, 1000.0f});
  box->AddComponent<engine::Image>("ui_panel_light");
  Shielding(box);
  SceneObject* header = world.CreateObject("AdHeader", box);
  Place(header, {0.0f, 480.0f}, {620.0f, 136.0f});
  header->AddComponent<engine::Image>("ui_panel_header");
  Label(world, header, "AdTitle", "FREE COINS", {0.0f, 8.0f}, {600.0f, 120.0f}, 64, Color::White());
  Picture(world, box, "AdVideoPicture", "ui_video", {0.0f, 240.0f}, {220.0f, 220.0f});
  Label(world, box, "AdOffer",
        "Watch a short video\nand get " + std::to_string(AdController::kReward) + " coins!",
        {0.0f, 10.0f}, {800.0f, 200.0f}, 58, kInk);
  engine::Button* watch = MakeButton(world, box, "WatchButton", "ui_button_green", {0.0f, -210.0f},
                                     {600.0f, 170.0f}, AdMenu::kWatch, "ui_play", 68);
  watch->onClick.Subscribe(ads, &AdMenu::DisplayAd);
  ads->WatchButton = watch;
  if (SceneObject* label = watch->object().FindChild("WatchButton Label"))
    ads->WatchLabel = label->GetComponent<engine::Text>();
  MakeButton(world, box, "AdBackButton", "ui_button", {0.0f, -390.0f}, {460.0f, 130.0f}, "BACK",
             "ui_menu", 56)
      ->onClick.Subscribe(menu, &MenuScript::ExitAdMenu);
  ads->DialogueBox = box;

  // The reward: "+20" on a big coin, above the dialogue. Both fade with the clip's alpha, which
  // reaches only the object's own picture and text.
  SceneObject* coin = world.CreateObject("RewardCoin", canvas);
  Place(coin, {0.0f, 680.0f}, {260.0f, 260.0f});
  coin->AddComponent<engine::Image>("ui_coin")->preserveAspect = true;
  auto* amount = coin->AddComponent<engine::Text>("+" + std::to_string(AdController::kReward));
  amount->fontSize = 84;
  amount->bold = true;
  amount->color = kInk;
  auto* anim = coin->AddComponent<engine::Animator>(CoinController());
  anim->realTime = true;
  coin->SetActive(false);
  ads->Coin = coin;
  ads->CoinAnimation = anim;
  return ads;
}

}  // namespace scenes::menu
