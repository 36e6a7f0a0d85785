#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Handle.h"
#include "engine/World.h"
#include "platform/ads/AdService.h"
#include "platform/ads/HouseAdTrailer.h"

namespace engine {
class Image;
class RectTransform;
class SceneObject;
class Text;
}  // namespace engine

namespace platform::ads {

// Our own advertising service: it serves "house videos", a short trailer of the game drawn with
// the engine's UI on a canvas above every scene, with a close control (Escape, or a phone's back
// button, is that control; on the rewarded video's "give up the reward?" it keeps watching).
//
// Placements: "video" (plain) and "rewardedVideo" (rewarded); any other id has no content.
// A placement is ready `readySeconds` of real time after Initialize, and again that long after
// each show ended; never before Initialize and never while a video is on screen or a result is
// still to be delivered. Real time is what Pump receives, so a frozen game (time scale 0) still
// counts it, and headless runs count the virtual clock.
//
// Results reach their callback exactly once, from Pump, at the earliest in the frame after the
// event (a Show, a close, the video's end): never from inside Show or a button press. A Show that
// cannot play (another video is up, content not showable, an unknown placement, not ready, no
// world attached, or the "fail" mode) delivers Failed and shows nothing.
//
// The overlay is a root Canvas object "HouseAd" on the sorting layer "Ads" (order 100), kept
// across scene loads and inactive while no video shows. It is built once, at the first show, and
// reused: a later show and every frame of a video allocate nothing.
//
// Lifetime: the service must outlive its attachment. Destroying the service detaches it; so does
// destroying its "HouseAd" object or the world (a video on screen then ends as Failed, delivered
// once the service is attached to a world again).
class HouseAdService final : public AdService, public engine::FramePump {
 public:
  // ok: a video plays `videoSeconds` and finishes unless the player closes it (skipped).
  // skip: the video closes itself as skipped after `selfSkipSeconds`.
  // fail: every show fails; nothing appears.
  // never: no placement is ever ready.
  // none: placements become ready, but hold no content.
  enum class Mode { Ok, Skip, Fail, Never, None };
  // "ok", "skip", "fail", "never", "none" (exact, lower case). Leaves `out` alone when false.
  static bool ParseMode(std::string_view text, Mode& out);
  static const char* ToString(Mode mode);

  struct Options {
    Mode mode = Mode::Ok;
    double readySeconds = 1.5;
    double videoSeconds = 12.0;
    double selfSkipSeconds = 3.0;
  };

  static constexpr std::string_view kVideoPlacement = "video";
  static constexpr std::string_view kRewardedPlacement = "rewardedVideo";
  static constexpr std::string_view kSortingLayer = "Ads";
  static constexpr int kSortingLayerOrder = 100;

  // A value out of range (negative or not finite; zero video or self-skip seconds) is logged
  // and replaced by its default. (Two constructors rather than a `= {}` default: g++ cannot
  // use a nested struct's member initialisers in a default argument inside its own class.)
  HouseAdService();
  explicit HouseAdService(Options options);
  ~HouseAdService() override;
  HouseAdService(const HouseAdService&) = delete;
  HouseAdService& operator=(const HouseAdService&) = delete;

  // Adds itself to the world's frame pumps and makes the (empty, inactive) "HouseAd" root. A
  // second call for the same world does nothing; another world moves the service there.
  void AttachTo(engine::World& world);
  // Leaves the world's pumps and destroys the overlay objects (at the end of the frame). A video
  // on screen ends as Failed; that result waits for the next attachment's pump.
  void Detach();
  bool attached() const { return world_ != nullptr; }

  // Real seconds into the video on screen; 0 when none is. Stands still while the rewarded
  // video's confirmation panel is up.
  double videoTime() const { return onScreen_ ? videoTime_ : 0.0; }
  // The rewarded video's "give up the reward?" panel is up.
  bool confirmOpen() const { return onScreen_ && confirmOpen_; }
  const Options& options() const { return options_; }
  const std::string& gameId() const { return gameId_; }
  bool testMode() const { return testMode_; }

  // AdService
  void Initialize(std::string_view gameId, bool testMode) override;
  bool IsInitialized() const override { return initialized_; }
  bool IsReady(std::string_view placementId) const override;
  std::optional<AdContent> GetContent(std::string_view placementId) override;
  void Show(const AdContent& content, ShowCallback done) override;
  bool IsShowing() const override { return onScreen_ || !pending_.empty(); }

  // FramePump: delivers due results, then plays the video on screen.
  void Pump(double realDelta) override;

 private:
  class Anchor;
  struct Pending {
    ShowCallback done;
    ShowResult result = ShowResult::Failed;
    uint64_t pump = 0;  // the pump count when it happened; delivered at a later pump only
  };

  static bool KnownPlacement(std::string_view placementId);
  void Fail(ShowCallback done, std::string_view why);
  void MakeRoot();
  void BuildOverlay();
  void EndVideo(ShowResult result);
  void DeliverDue();
  void Animate(double videoT);
  void UpdateCountdown(double t);
  void OnClose();
  void OnGiveUp();
  void OnKeepWatching();
  // The anchor component on the root is being freed (the world or a scene destroyed it).
  void AnchorGone();
  // Drops every handle into the overlay (it was destroyed, or is about to be).
  void ForgetOverlay();

  Options options_;
  Mode mode_ = Mode::Ok;
  bool initialized_ = false;
  bool testMode_ = false;
  std::string gameId_;

  engine::World* world_ = nullptr;
  double clock_ = 0.0;    // real seconds pumped since construction
  double readyAt_ = 0.0;  // clock_ at which placements are ready
  uint64_t pumpCount_ = 0;

  bool onScreen_ = false;
  bool rewarded_ = false;
  bool confirmOpen_ = false;
  double videoTime_ = 0.0;
  ShowCallback current_;
  std::vector<Pending> pending_;
  int shownSeconds_ = -1;  // the countdown's last written value

  // The overlay, by handle: a scene may destroy any of it.
  Anchor* anchor_ = nullptr;  // cleared by the anchor's destructor
  engine::Handle<engine::SceneObject> root_;
  bool built_ = false;
  engine::Handle<engine::SceneObject> confirm_;
  engine::Handle<engine::Text> countdown_;
  engine::Handle<engine::Image> progress_;
  HouseAdTrailer trailer_;  // the video's picture, under "HouseAdScreen"
};

}  // namespace platform::ads
