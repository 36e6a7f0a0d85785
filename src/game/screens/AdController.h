#pragma once

#include <string>

#include "common/EventChannel.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "platform/ads/AdService.h"

// The game's one gateway to the advertising service. It initialises the service, waits until a
// placement is ready, shows it and acts on the result. A rewarded video asked for by the menu's
// ad menu gives 20 coins; one asked for by the continue screen continues the lost run. A plain
// video, when it closes, plays the game-over screen's animation.
//
// The first instance made claims `adcontroller` and survives scene loads; later copies (every
// scene carries one) remove their own object.
class AdController : public engine::Component {
 public:
  using ShowResult = platform::ads::ShowResult;

  static engine::Handle<AdController> adcontroller;
  // The game's identifier registered with the advertising service (the "adStoreId" setting).
  static std::string store_id;
  static constexpr const char* video_ad = "video";
  static constexpr const char* rewarded_ad = "rewardedVideo";
  // Coins a finished menu video gives.
  static constexpr int kReward = 20;
  // Seconds of scaled time between two readiness checks of the plain video.
  static constexpr float kVideoPoll = 0.25f;

  // Raised after every rewarded video the continue screen asked for, whatever its result, and
  // with Failed when the placement had nothing to show: a video that did not finish must not
  // leave a lost run frozen with nothing on screen.
  static EventChannel<ShowResult> OnContinueVideoClosed;

  // The rewarded video under way was asked for by the ad menu (true) or the continue screen.
  bool videoAd = false;
  // "AdMenu", when the scene has one.
  engine::ObjectHandle admenu;

  void Created() override;
  void Started() override;

  // Shows the plain video once it is ready.
  void ShowVideoAd();
  // Shows the rewarded video once it is ready. A new request replaces a wait still pending, so
  // two requests never show two videos.
  void ShowRewardedVideoAd(bool menuAd);
  // Drops a wait that has not shown anything yet (the continue screen gave up on it).
  void CancelPendingVideo();
  // A request is waiting for its placement to become ready.
  bool IsWaiting() const { return static_cast<bool>(waiting_); }

  // Results from the service, on the main thread.
  void RewardedVideoFinished(ShowResult result);
  void HandleShowResult(ShowResult result);

 private:
  engine::Routine WaitAndShowVideo();
  engine::Routine WaitAndShowRewarded();
  void StartWait(engine::Routine routine);

  engine::RoutineHandle waiting_;
};
