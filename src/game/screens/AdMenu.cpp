#include "game/screens/AdMenu.h"

#include "common/StaticInstance.h"
#include "engine/Log.h"
#include "engine/animation/Animator.h"
#include "engine/ui/Canvas.h"
#include "game/screens/AdController.h"

namespace {
constexpr engine::LogTopic kLog{"ads"};
}  // namespace

EventChannel<int> AdMenu::OnRewarded;

void AdMenu::Created() {
  HideAdPanel();
}

void AdMenu::ShowAdPanel() {
  if (engine::SceneObject* box = DialogueBox.get()) box->SetActive(true);
}

void AdMenu::HideAdPanel() {
  if (engine::SceneObject* box = DialogueBox.get()) box->SetActive(false);
  if (engine::SceneObject* panel = AdPanel.get()) panel->SetActive(false);
}

void AdMenu::DisplayAd() {
  AdController* ads = static_instance::Get(AdController::adcontroller);
  if (!ads) {
    kLog.Error(
        "AdMenu finds no ad controller to show the video; put an \"AdController\" object with the "
        "AdController component in the menu scene");
    return;
  }
  ads->ShowRewardedVideoAd(true);
}

void AdMenu::AdSuccess() {
  if (engine::Animator* anim = CoinAnimation.get()) {
    if (engine::SceneObject* coin = Coin.get()) coin->SetActive(true);
    anim->SetTrigger(kSpawnCoin);
    anim->SetBool(kFadeAway, true);
    if (auto* canvas = object().GetComponent<engine::Canvas>()) canvas->sortingLayer = "OnDisplay";
  }
  kLog.Info("AD");
  OnRewarded.Raise(AdController::kReward);
}
