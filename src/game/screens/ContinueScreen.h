#pragma once

#include "common/EventChannel.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "game/state/RunState.h"
#include "platform/ads/AdService.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

// Decides what happens when a run is lost. The loss freezes the game at once and, 0.75 real
// seconds later, either offers a continue (once per run) or ends the run. The offer counts down
// from 10 to 0, one number per real second, and takes 25 coins or a rewarded video; a continue
// clears the lanes, refills the life bar and resumes the music through the count-in, and the
// game moves again when the count-in ends. A declined offer, or a loss after the offer was used,
// ends the run: the score turns into coins and OnGameOver carries the run's grade.
//
// A rewarded video that does not finish (skipped, failed, or not on screen within 10 real
// seconds) brings the panel back with the countdown going on from the number it showed; after a
// failed or never-shown video the video button takes no presses for the rest of that offer. The
// run never stays frozen with nothing on screen.
//
// All waits count real time: they run while the time scale is 0.
class ContinueScreen : public engine::Component {
 public:
  using ShowResult = platform::ads::ShowResult;

  static engine::Handle<ContinueScreen> continueScreen;
  // The next loss may offer a continue. True at process start; set true again whenever a run
  // ends or is left.
  static bool& canContinue;  // RunState::canContinue
  // The run's grade (0, 1 or 2) delivered with the last loss.
  static int score;
  // The run has ended; carries `score`.
  static EventChannel<int> OnGameOver;
  // For watchers of a run (the headless summary): an offer appeared; a continue was taken
  // (true: paid with coins, false: for a video).
  static EventChannel<> OnOfferShown;
  static EventChannel<bool> OnContinued;

  // "ContinuePanel", the child of this object, found when created.
  engine::ObjectHandle ContinuePanel;
  // Scene-set: the countdown numbers.
  engine::Handle<engine::Text> CounterText;
  // Scene-set, optional: the pay and video buttons (looks and the video fallback), the wallet
  // line, and what shows while a video is being fetched.
  engine::Handle<engine::Button> PayButton;
  engine::Handle<engine::Button> VideoButton;
  engine::Handle<engine::Text> WalletText;
  engine::ObjectHandle VideoWaiting;
  // The countdown routine now running.
  engine::RoutineHandle currentCounter;

  static constexpr float kEarliestLoss = 1.0f;
  static constexpr float kOfferDelay = 0.75f;
  static constexpr int kCounterStart = 10;
  static constexpr float kCounterStep = 1.0f;
  static constexpr int kPrice = 25;
  static constexpr float kResumeDelay = 0.75f;
  // Real seconds a chosen video may take to appear before the offer comes back.
  static constexpr float kVideoPatience = 10.0f;

  void Created() override;
  void Started() override;
  void EveryFrame() override;
  void Destroyed() override;

  void Score_OnLost(int score);
  void ShowContinue();
  void OnBuyContinue();
  void OnWatchAd();
  // "No thanks": ends the offer at once, as the countdown running out does.
  void OnDecline();
  // Escape, or a phone's back button: on the panel, "no thanks"; while a chosen video is still
  // being fetched, the wait is given up and the offer comes back, its countdown going on. A
  // video on screen has its own close control.
  void BackPressed();
  void CleanResume();
  void OnEnd();
  engine::Routine Counter();
  engine::Routine WaitAndCleanResume();
  void Resume();
  void CountdownExit();

 private:
  engine::Routine DelayAndShow();
  engine::Routine CounterFrom(int first);
  engine::Routine WaitForVideo();
  void AdController_OnContinueVideoClosed(ShowResult result);
  void ReopenOffer(bool videoUnavailable);
  void RefreshLooks();

  int shown_ = kCounterStart;
  bool offerOpen_ = false;     // the offer of this loss is under way (panel or video)
  bool waitingVideo_ = false;  // a video was chosen and has not closed
  bool videoOff_ = false;      // the video button takes no presses for the rest of this offer
  engine::RoutineHandle videoWatch_;
};
