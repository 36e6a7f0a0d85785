/*
 * Takes a lost run from the freeze either back into play or on to OnGameOver. Score_OnLost stops
 * time and starts a delay, after which ShowContinue opens the offer or goes straight to OnEnd.
 * Countdown, payment, decline and video then compete to settle the offer; offerOpen_ and
 * waitingVideo_ tell late callbacks whether anything is left for them to do. Paid and video
 * continues meet in WaitAndCleanResume, which leads to Resume, and the time scale returns to 1 in
 * CountdownExit, when the music's count-in ends.
 */
#include "game/screens/ContinueScreen.h"

#include <cstdio>
#include <string>

#include "common/ProcessState.h"
#include "common/StaticInstance.h"
#include "common/Trace.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/music/MusicController.h"
#include "game/obstacles/ObstacleManager.h"
#include "game/run/GameManager.h"
#include "game/scoring/Lifebar_Script.h"
#include "game/scoring/Score.h"
#include "game/screens/AdController.h"
#include "game/screens/GameOver.h"
#include "game/state/CurrencyTracker.h"
#include "platform/Services.h"
#include "platform/settings/SettingsStore.h"

namespace {
constexpr engine::LogTopic kLog{"screens"};
}  // namespace

engine::Handle<ContinueScreen> ContinueScreen::continueScreen;
bool& ContinueScreen::canContinue = RunState::canContinue;
int ContinueScreen::score = 0;
EventChannel<int> ContinueScreen::OnGameOver;
EventChannel<> ContinueScreen::OnOfferShown;
EventChannel<bool> ContinueScreen::OnContinued;

namespace {
// Registered during static initialisation; the int exists only to give the call somewhere to run.
[[maybe_unused]] const int kReset = ProcessState::Register([] {
  ContinueScreen::continueScreen.reset();
  ContinueScreen::canContinue = true;
  ContinueScreen::score = 0;
});

constexpr const char* kContinuePanel = "ContinuePanel";
// The pay button's look while the wallet cannot pay: the disabled tint, though it still takes
// the press (which then does nothing, as a refused sale does).
constexpr engine::Color kUnaffordable{0.55f, 0.55f, 0.6f, 0.6f};

GameManager* Controller() {
  return static_instance::Get(GameManager::gameManager);
}
void PauseButton(bool shown) {
  if (GameManager* gm = Controller()) gm->TogglePauseButton(shown);
}
}  // namespace

// ---------------------------------------------------------------- life cycle

void ContinueScreen::Created() {
  if (!static_instance::Claim(continueScreen, this)) return;
  engine::SceneObject* panel = object().FindChild(kContinuePanel);
  ContinuePanel = panel;
  // Hidden from the start, because OnDecline and BackPressed take an active panel to mean that the
  // offer is on screen.
  if (panel)
    panel->SetActive(false);
  else
    kLog.Warning(std::string("ContinueScreen on \"") + object().name() + "\" has no child \"" +
                 kContinuePanel + "\", so a lost run shows no offer; add the panel under it.");
  if (engine::SceneObject* waiting = VideoWaiting.get()) waiting->SetActive(false);
}

void ContinueScreen::Started() {
  Score::OnLost.Subscribe(this, &ContinueScreen::Score_OnLost);
  AdController::OnContinueVideoClosed.Subscribe(
      this, &ContinueScreen::AdController_OnContinueVideoClosed);
}

void ContinueScreen::EveryFrame() {
  // Nearly every frame has no offer under way, or no Escape: two loads and out.
  if (offerOpen_ && world().input().GetKeyDown(engine::Key::Escape)) BackPressed();
}

void ContinueScreen::Destroyed() {
  Score::OnLost.Unsubscribe(this, &ContinueScreen::Score_OnLost);
  AdController::OnContinueVideoClosed.Unsubscribe(
      this, &ContinueScreen::AdController_OnContinueVideoClosed);
  // Subscribed in Resume, not in Started: a scene left in the middle of a count-in would otherwise
  // leave the channel holding a destroyed component.
  MusicController::onCountdownExit.Unsubscribe(this, &ContinueScreen::CountdownExit);
}

// ---------------------------------------------------------------- the loss

void ContinueScreen::Score_OnLost(int lostScore) {
  // A loss 0.9 s after the scene loaded is dropped whole: nothing freezes and `score` keeps its
  // old value. At exactly 1.0 s it counts.
  if (static_cast<float>(world().time().timeSinceSceneLoad) < kEarliestLoss) return;
  GameOver::TogglePause(true);
  PauseButton(false);
  // The routine waits before it does anything else, so `score` is stored below before OnEnd can
  // send it.
  StartRoutine(DelayAndShow());
  score = lostScore;
  world().time().timeScale = 0.0f;
}

engine::Routine ContinueScreen::DelayAndShow() {
  co_await engine::WaitRealSeconds{kOfferDelay};
  ShowContinue();
}

void ContinueScreen::ShowContinue() {
  if (!canContinue) {
    // A second loss in the same run ends it without an offer and leaves the flag ready for the
    // next run.
    canContinue = true;
    OnEnd();
    return;
  }
  if (engine::SceneObject* panel = ContinuePanel.get()) panel->SetActive(true);
  // Two countdowns at once would both write the number, and both could end the run.
  if (currentCounter) StopRoutine(currentCounter);
  offerOpen_ = true;
  videoOff_ = false;
  RefreshLooks();
  currentCounter = StartRoutine(Counter());
  // Used up when the offer appears, not when it is accepted. OnEnd gives it back, so it stays
  // false through a continued run and the next loss ends that run.
  canContinue = false;
  if (Trace::On())
    Trace::Line("offer").Int("wallet", CurrencyTracker::GetCurrency()).Int("price", kPrice).End();
  OnOfferShown.Raise();
}

engine::Routine ContinueScreen::Counter() {
  return CounterFrom(kCounterStart);
}

// Starts one above `first` because the loop subtracts before it shows. From 10 it shows 10 down to
// 0 and waits a second on each, 0 included, so OnEnd comes after 11 seconds.
engine::Routine ContinueScreen::CounterFrom(int first) {
  int c = first + 1;
  while (true) {
    --c;
    shown_ = c;
    if (engine::Text* text = CounterText.get()) text->text = std::to_string(c);
    if (Trace::On()) Trace::Line("countdown").Int("n", c).End();
    co_await engine::WaitRealSeconds{kCounterStep};
    if (c == 0) {
      // Cleared first, because OnEnd stops whatever currentCounter holds, and that would be the
      // routine now calling it.
      currentCounter = {};
      OnEnd();
      co_return;
    }
  }
}

// ---------------------------------------------------------------- the choices

void ContinueScreen::OnBuyContinue() {
  if (!CurrencyTracker::MakeSale(kPrice)) return;  // the panel stays and the countdown goes on
  if (engine::SceneObject* panel = ContinuePanel.get()) panel->SetActive(false);
  if (currentCounter) StopRoutine(currentCounter);
  currentCounter = {};
  // From here Escape no longer reaches BackPressed, and ReopenOffer does nothing.
  offerOpen_ = false;
  if (Trace::On())
    Trace::Line("continue").Str("with", "pay").Int("wallet", CurrencyTracker::GetCurrency()).End();
  OnContinued.Raise(true);
  StartRoutine(WaitAndCleanResume());
}

// Hides the panel but leaves offerOpen_ set, so that Escape still works during the wait and
// ReopenOffer can bring the panel back.
void ContinueScreen::OnWatchAd() {
  if (engine::SceneObject* panel = ContinuePanel.get()) panel->SetActive(false);
  if (currentCounter) StopRoutine(currentCounter);
  currentCounter = {};
  AdController* ads = static_instance::Get(AdController::adcontroller);
  if (!ads) {
    kLog.Warning(
        "ContinueScreen finds no AdController in the scene, so no video can be shown; add one");
    ReopenOffer(true);
    return;
  }
  // The flag and the watch are set up before the ad controller is asked: a result arriving during
  // that call would be ignored if waitingVideo_ were still false.
  waitingVideo_ = true;
  if (engine::SceneObject* waiting = VideoWaiting.get()) waiting->SetActive(true);
  if (videoWatch_) StopRoutine(videoWatch_);
  videoWatch_ = StartRoutine(WaitForVideo());
  ads->ShowRewardedVideoAd(false);
}

// Checks the panel so that a press arriving after a payment or a video choice cannot end the run.
void ContinueScreen::OnDecline() {
  const engine::SceneObject* panel = ContinuePanel.get();
  if (panel && panel->activeSelf()) OnEnd();
}

void ContinueScreen::BackPressed() {
  const engine::SceneObject* panel = ContinuePanel.get();
  if (panel && panel->activeSelf()) {
    OnDecline();
    return;
  }
  if (!waitingVideo_ || platform::ads::AdServices::Current().IsShowing()) return;
  // Cleared before the cancel, so that a close event raised by it would be ignored instead of
  // reopening the offer a second time. Giving up is not a failure, so the video button stays
  // usable.
  waitingVideo_ = false;
  if (videoWatch_) StopRoutine(videoWatch_);
  videoWatch_ = {};
  if (AdController* ads = static_instance::Get(AdController::adcontroller))
    ads->CancelPendingVideo();
  ReopenOffer(false);
}

engine::Routine ContinueScreen::WaitForVideo() {
  const double until = world().time().realTime + kVideoPatience;
  while (world().time().realTime < until) {
    if (platform::ads::AdServices::Current().IsShowing()) {
      // waitingVideo_ stays true here, since the close handler acts only while it is set.
      if (engine::SceneObject* waiting = VideoWaiting.get()) waiting->SetActive(false);
      videoWatch_ = {};
      co_return;  // the video is on screen; its result decides
    }
    co_await engine::NextFrame{};
  }
  videoWatch_ = {};
  // CleanResume clears the flag without stopping this routine, so a run already continued must not
  // get its offer back.
  if (!waitingVideo_) co_return;
  // Never became ready: stop asking, and let the player choose again.
  waitingVideo_ = false;
  if (AdController* ads = static_instance::Get(AdController::adcontroller))
    ads->CancelPendingVideo();
  ReopenOffer(true);
}

void ContinueScreen::AdController_OnContinueVideoClosed(ShowResult result) {
  if (!waitingVideo_) return;
  waitingVideo_ = false;
  // A video can open and close between two polls of WaitForVideo, which would then wait on for one
  // that is over.
  if (videoWatch_) StopRoutine(videoWatch_);
  videoWatch_ = {};
  if (engine::SceneObject* waiting = VideoWaiting.get()) waiting->SetActive(false);
  if (result == ShowResult::Finished) return;  // the ad controller resumes the run
  ReopenOffer(result == ShowResult::Failed);
}

void ContinueScreen::ReopenOffer(bool videoUnavailable) {
  if (!offerOpen_) return;
  if (engine::SceneObject* waiting = VideoWaiting.get()) waiting->SetActive(false);
  // Once on, a later call with false does not turn it off; ShowContinue does, for the next offer.
  videoOff_ = videoOff_ || videoUnavailable;
  if (engine::SceneObject* panel = ContinuePanel.get()) panel->SetActive(true);
  RefreshLooks();
  if (currentCounter) StopRoutine(currentCounter);
  // The number last shown gets a whole new second: a countdown stopped halfway through 7 starts
  // again at 7.
  currentCounter = StartRoutine(CounterFrom(shown_));
}

void ContinueScreen::RefreshLooks() {
  const int wallet = CurrencyTracker::GetCurrency();
  if (engine::Button* pay = PayButton.get()) {
    // A default ColorBlock supplies the affordable look, so these three colours replace whatever
    // the scene gave the button. A wallet of 25 gets it; 24 gets the tint.
    const engine::ColorBlock normal;
    const bool affordable = wallet >= kPrice;
    pay->colors.normalColor = affordable ? normal.normalColor : kUnaffordable;
    pay->colors.highlightedColor = affordable ? normal.highlightedColor : kUnaffordable;
    pay->colors.pressedColor = affordable ? normal.pressedColor : kUnaffordable;
  }
  if (engine::Button* video = VideoButton.get()) video->interactable = !videoOff_;
  if (engine::Text* text = WalletText.get()) {
    char line[48];
    std::snprintf(line, sizeof line, "YOU HAVE %d", wallet);
    text->text.assign(line);  // reuses the string's room: no allocation after the first offer
  }
}

// ---------------------------------------------------------------- continuing

void ContinueScreen::CleanResume() {
  waitingVideo_ = false;
  offerOpen_ = false;
  if (engine::SceneObject* waiting = VideoWaiting.get()) waiting->SetActive(false);
  if (Trace::On()) Trace::Line("continue").Str("with", "video").End();
  OnContinued.Raise(false);
  StartRoutine(WaitAndCleanResume());
}

engine::Routine ContinueScreen::WaitAndCleanResume() {
  if (ObstacleManager* spawner = static_instance::Get(ObstacleManager::obstacleManager))
    spawner->CleanLanes();
  co_await engine::WaitRealSeconds{kResumeDelay};
  Resume();
}

void ContinueScreen::Resume() {
  // Dropping before adding keeps it to one subscription, and it is in place before ResumeMusic
  // starts the count-in whose end it waits for.
  MusicController::onCountdownExit.Unsubscribe(this, &ContinueScreen::CountdownExit);
  MusicController::onCountdownExit.Subscribe(this, &ContinueScreen::CountdownExit);
  if (MusicController* music = static_instance::Get(MusicController::musicController))
    music->ResumeMusic();
  else
    kLog.Warning("ContinueScreen finds no MusicController, so the run cannot count in");
  if (Lifebar_Script* life = static_instance::Get(Lifebar_Script::lifebar_script))
    life->resetLife();
}

void ContinueScreen::CountdownExit() {
  world().time().timeScale = 1.0f;
  GameOver::TogglePause(false);
  PauseButton(true);
  // The pause menu's Resume uses the same channel, so staying subscribed would run this after
  // ordinary pauses too.
  MusicController::onCountdownExit.Unsubscribe(this, &ContinueScreen::CountdownExit);
  if (Trace::On()) Trace::Line("resume").Str("from", "continue").End();
}

// ---------------------------------------------------------------- the end

void ContinueScreen::OnEnd() {
  canContinue = true;
  if (currentCounter) StopRoutine(currentCounter);
  currentCounter = {};
  offerOpen_ = false;
  waitingVideo_ = false;
  if (engine::SceneObject* panel = ContinuePanel.get()) panel->SetActive(false);
  // The run's coins and a new best score land in one flush when this ends.
  const platform::SettingsStore::OneSave save(platform::Services::Settings());
  // GameOver's handler reads coinsEarned and updates the best score during the raise, so the coins
  // are added first and `save` has to stay in scope until the raise returns.
  if (Score* s = static_instance::Get(Score::score)) s->AddCoins();
  OnGameOver.Raise(score);
}
