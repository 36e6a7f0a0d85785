#pragma once

#include "common/EventChannel.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/SceneObject.h"

namespace engine {
class Animator;
class Button;
class Text;
}  // namespace engine

// The menu's offer of coins for a rewarded video: shows and hides its dialogue, asks the ad
// controller for the video and plays the coin reward when one was watched to the end.
class AdMenu : public engine::Component {
 public:
  // Scene-set.
  engine::ObjectHandle DialogueBox;
  engine::Handle<engine::Animator> CoinAnimation;  // trigger "SpawnCoin", bool "FadeAway"
  engine::ObjectHandle AdPanel;
  engine::ObjectHandle Coin;
  // The WATCH button and its label: while the video it asked for is still on its way, the
  // button is disabled and reads "LOADING" with dots that count, so the press is answered at
  // once (a house video takes up to 1.5 s to be ready).
  engine::Handle<engine::Button> WatchButton;
  engine::Handle<engine::Text> WatchLabel;
  static constexpr const char* kWatch = "WATCH";
  static constexpr const char* kLoading = "LOADING";

  static constexpr const char* kSpawnCoin = "SpawnCoin";
  static constexpr const char* kFadeAway = "FadeAway";
  // Raised by AdSuccess with the coins the video paid, for watchers such as the run trace.
  static EventChannel<int> OnRewarded;

  void Created() override;
  void EveryFrame() override;

  void ShowAdPanel();
  void HideAdPanel();
  // Asks the ad controller for a rewarded video that pays coins.
  void DisplayAd();
  // The coin reward: called by the ad controller after a finished menu video.
  void AdSuccess();

  // Whether the WATCH press is still waiting for its video.
  bool pending() const { return pending_; }

 private:
  void ShowPending(bool pending);
  bool pending_ = false;
  int dots_ = -1;
};
