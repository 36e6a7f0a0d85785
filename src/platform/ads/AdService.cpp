#include "platform/ads/AdService.h"

#include <memory>

#include "engine/Log.h"
#include "platform/ServiceSlot.h"

namespace platform::ads {

namespace {
constexpr engine::LogTopic kLog{"ads"};
}  // namespace

const char* ToString(ShowResult result) {
  switch (result) {
    case ShowResult::Failed:
      return "failed";
    case ShowResult::Skipped:
      return "skipped";
    case ShowResult::Finished:
      return "finished";
  }
  return "failed";
}

namespace {

// What answers when no service was set: initialises, but never has a video. The game's waiting
// routines poll IsReady, which stays false, so nothing is ever shown. Show is unreachable through
// the game (there is never content to show); a caller that reaches it anyway is told how to fix
// its set-up, and its callback is not called: this stand-in has no frame pump to deliver from,
// and calling it from inside Show would break the contract every caller relies on.
class NoAdService final : public AdService {
 public:
  void Initialize(std::string_view /*gameId*/, bool /*testMode*/) override { initialized_ = true; }
  bool IsInitialized() const override { return initialized_; }
  bool IsReady(std::string_view /*placementId*/) const override { return false; }
  std::optional<AdContent> GetContent(std::string_view /*placementId*/) override {
    return std::nullopt;
  }
  void Show(const AdContent& content, ShowCallback /*done*/) override {
    kLog.Error("Show of '" + content.placementId +
               "' reached the stand-in ad service, which has no videos and never calls "
               "back; set a real one with AdServices::Set");
  }
  bool IsShowing() const override { return false; }

 private:
  bool initialized_ = false;
};

constinit ServiceSlot<AdService> g_service{
    kLog,
    "no ad service was set up, so no video is ever ready (rewarded videos and their coins "
    "are unavailable this run)",
    []() -> std::unique_ptr<AdService> { return std::make_unique<NoAdService>(); }};

}  // namespace

AdService& AdServices::Current() {
  return g_service.Current();
}

void AdServices::Set(AdService* service) {
  g_service.Set(service);
}

void AdServices::Reset() {
  g_service.Reset();
}

}  // namespace platform::ads
