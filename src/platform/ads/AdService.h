#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The advertising service the game's ad controller talks to: initialise it with the game's
// identifier, ask whether a placement is ready, get a placement's content and show it. The
// result of a show (failed, skipped before the end, finished) reaches the callback on the main
// thread, from the frame pump, never from inside Show itself.
namespace platform::ads {

enum class ShowResult { Failed, Skipped, Finished };
const char* ToString(ShowResult result);

// What a placement holds at the moment it was asked: a video to show, or something that cannot
// be shown (a placement that does not exist, content of an unknown kind).
struct AdContent {
  std::string placementId;
  bool showable = false;
  // A rewarded placement: closing it early asks the player whether to give up the reward.
  bool rewarded = false;
};

using ShowCallback = std::function<void(ShowResult)>;

class AdService {
 public:
  virtual ~AdService() = default;

  virtual void Initialize(std::string_view gameId, bool testMode) = 0;
  virtual bool IsInitialized() const = 0;
  // Ready to show now. Polled every frame by a waiting routine: must not allocate.
  virtual bool IsReady(std::string_view placementId) const = 0;
  // The placement's content, or nothing when the placement has none.
  virtual std::optional<AdContent> GetContent(std::string_view placementId) = 0;
  // Shows `content`; `done` is called exactly once with the result, at a later frame pump.
  virtual void Show(const AdContent& content, ShowCallback done) = 0;
  // A video is on screen (or its result is still to be delivered).
  virtual bool IsShowing() const = 0;
};

// The service the game uses, set once by the executable (or a test). When none was set, a
// stand-in with no content answers (never ready), with one warning line, so nothing waits on it
// forever by surprise and nothing crashes.
class AdServices {
 public:
  static AdService& Current();
  // Not owned; nullptr goes back to the stand-in.
  static void Set(AdService* service);
  static void Reset();
};

}  // namespace platform::ads
