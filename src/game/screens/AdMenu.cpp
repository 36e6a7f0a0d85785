#include "game/screens/AdMenu.h"

#include <string>

#include "common/StaticInstance.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "game/screens/AdController.h"

namespace {
constexpr engine::LogTopic kLog{"ads"};
}  // namespace

EventChannel<int> AdMenu::OnRewarded;

void AdMenu::Created() {
  HideAdPanel();
}

void AdMenu::EveryFrame() {
  if (!pending_) return;
  const AdController* ads = static_instance::Get(AdController::adcontroller);
  if (!ads || !ads->IsWaiting()) {
    ShowPending(false);
    return;
  }
  // One more dot every third of a second of real time (the menu's clock may be stopped).
  const int dots = static_cast<int>(world().time().realTime * 3.0) % 3 + 1;
  if (dots == dots_) return;
  dots_ = dots;
  if (engine::Text* t = WatchLabel.get()) t->text = std::string(kLoading) + std::string(dots, '.');
}

void AdMenu::ShowPending(bool pending) {
  pending_ = pending;
  dots_ = -1;
  if (engine::Button* b = WatchButton.get()) b->interactable = !pending;
  if (engine::Text* t = WatchLabel.get()) t->text = pending ? std::string(kLoading) : kWatch;
}

void AdMenu::ShowAdPanel() {
  if (engine::SceneObject* box = DialogueBox.get()) box->SetActive(true);
}

void AdMenu::HideAdPanel() {
  // Leaving the panel gives the request up: the video must not start over the menu later.
  if (pending_) {
    if (AdController* ads = static_instance::Get(AdController::adcontroller))
      ads->CancelPendingVideo();
    ShowPending(false);
  }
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
  // Shown at once: a video that is ready starts within the frame and ends the wait.
  if (ads->IsWaiting()) ShowPending(true);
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
