/*
 * Runs each ad request as a routine that polls the service until its placement is ready, then
 * shows the content and passes the result to a handler. Both kinds of request share the handle
 * waiting_, so at most one wait is pending, and it is emptied once the placement is ready. videoAd
 * carries who asked for a rewarded video from the request to its result, where it decides between
 * paying coins and resuming the run.
 */
#include "game/screens/AdController.h"

#include "common/ProcessState.h"
#include "common/StaticInstance.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "game/screens/AdMenu.h"
#include "game/screens/ContinueScreen.h"
#include "game/screens/GameOver.h"
#include "game/state/CurrencyTracker.h"
#include "platform/GameConfig.h"

namespace {
constexpr engine::LogTopic kLog{"ads"};
}  // namespace

engine::Handle<AdController> AdController::adcontroller;
std::string AdController::store_id;
EventChannel<AdController::ShowResult> AdController::OnContinueVideoClosed;

namespace {
[[maybe_unused]] const int kReset = ProcessState::Register([] {
  AdController::adcontroller.reset();
  AdController::store_id.clear();
});

constexpr const char* kAdMenu = "AdMenu";
constexpr const char* kGameOver = "GameOver";

// Asked for anew at each use, so a polling routine talks to whichever service is current at that
// moment.
platform::ads::AdService& Service() {
  return platform::ads::AdServices::Current();
}
}  // namespace

void AdController::Created() {
  // A copy that loses the claim must leave before Persist, or it would ask to outlive the scene as
  // well.
  if (!static_instance::Claim(adcontroller, this)) return;
  world().Persist(&object());
}

void AdController::Started() {
  admenu = world().Find(kAdMenu);
  store_id = platform::GameConfig::Current().adStoreId;
  Service().Initialize(store_id, /*testMode=*/false);
}

// ---------------------------------------------------------------- requests

void AdController::StartWait(engine::Routine routine) {
  // A new request replaces a wait still pending: otherwise a wait that never became ready would
  // later show a second video on top of the one the player asked for next.
  if (waiting_) StopRoutine(waiting_);
  waiting_ = StartRoutine(std::move(routine));
}

void AdController::ShowVideoAd() {
  StartWait(WaitAndShowVideo());
}

void AdController::ShowRewardedVideoAd(bool menuAd) {
  // Set before the wait starts, because the routine and later the result handler read it.
  videoAd = menuAd;
  StartWait(WaitAndShowRewarded());
}

// Raises no event, so a caller that gives up a continue video has to move the run on by itself.
void AdController::CancelPendingVideo() {
  if (waiting_) StopRoutine(waiting_);
  waiting_ = {};
}

engine::Routine AdController::WaitAndShowVideo() {
  while (!Service().IsReady(video_ad)) co_await engine::WaitSeconds{kVideoPoll};
  // Emptied before showing: IsWaiting turns false, and a later request or cancel no longer stops
  // this routine.
  waiting_ = {};
  const auto content = Service().GetContent(video_ad);
  if (!content || !content->showable) co_return;
  // The result can arrive after this component is gone; the handle then yields nothing usable and
  // the result is dropped.
  engine::Handle<AdController> self(this);
  Service().Show(*content, [self](ShowResult result) {
    if (AdController* c = self.get(); c && !c->destroyed()) c->HandleShowResult(result);
  });
}

engine::Routine AdController::WaitAndShowRewarded() {
  // Every frame, in any time scale: the continue screen freezes the run while it waits.
  while (!Service().IsReady(rewarded_ad)) co_await engine::NextFrame{};
  waiting_ = {};
  const auto content = Service().GetContent(rewarded_ad);
  if (!content || !content->showable) {
    // Nothing to show ends the request silently; a lost run waiting on it hears of it.
    if (!videoAd) OnContinueVideoClosed.Raise(ShowResult::Failed);
    co_return;
  }
  engine::Handle<AdController> self(this);
  Service().Show(*content, [self](ShowResult result) {
    if (AdController* c = self.get(); c && !c->destroyed()) c->RewardedVideoFinished(result);
  });
}

// ---------------------------------------------------------------- results

void AdController::RewardedVideoFinished(ShowResult result) {
  if (!admenu) admenu = world().Find(kAdMenu);
  // Copied because the flag is cleared before the event below is raised.
  const bool fromMenu = videoAd;
  if (result == ShowResult::Finished) {
    if (fromMenu) {
      // Paid before the menu is looked at, so the coins arrive even in a scene without an AdMenu;
      // AdSuccess only animates and announces them.
      CurrencyTracker::IncreaseCurrency(kReward);
      if (engine::SceneObject* menu = admenu.get())
        if (AdMenu* m = menu->GetComponent<AdMenu>()) m->AdSuccess();
      kLog.Info("HERE");
    } else if (ContinueScreen* screen = static_instance::Get(ContinueScreen::continueScreen)) {
      screen->CleanResume();
    }
  }
  // Cleared before the event, so a subscriber that asks for a new video at once keeps the flag it
  // sets.
  videoAd = false;
  if (!fromMenu) OnContinueVideoClosed.Raise(result);
}

void AdController::HandleShowResult(ShowResult result) {
  switch (result) {
    case ShowResult::Failed:
      kLog.Error("The ad failed to be shown.");
      break;
    case ShowResult::Skipped:
      kLog.Info("The ad was skipped before reaching the end.");
      break;
    case ShowResult::Finished:
      kLog.Info("The ad was seen.");
      break;
  }
  // Failed and skipped ads come here too, so the trigger does not depend on the result.
  if (engine::SceneObject* screen = world().Find(kGameOver))
    if (auto* anim = screen->GetComponent<engine::Animator>())
      anim->SetTrigger(GameOver::kTriggerGameOver);
}
