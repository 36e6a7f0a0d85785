#pragma once

#include "common/EventChannel.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/SceneObject.h"

namespace engine {
class Animator;
}

// The menu's offer of coins for a rewarded video: shows and hides its dialogue, asks the ad
// controller for the video and plays the coin reward when one was watched to the end.
class AdMenu : public engine::Component {
 public:
  // Scene-set.
  engine::ObjectHandle DialogueBox;
  engine::Handle<engine::Animator> CoinAnimation;  // trigger "SpawnCoin", bool "FadeAway"
  engine::ObjectHandle AdPanel;
  engine::ObjectHandle Coin;

  static constexpr const char* kSpawnCoin = "SpawnCoin";
  static constexpr const char* kFadeAway = "FadeAway";
  // Raised by AdSuccess with the coins the video paid, for watchers such as the run trace.
  static EventChannel<int> OnRewarded;

  void Created() override;

  void ShowAdPanel();
  void HideAdPanel();
  // Asks the ad controller for a rewarded video that pays coins.
  void DisplayAd();
  // The coin reward: called by the ad controller after a finished menu video.
  void AdSuccess();
};
