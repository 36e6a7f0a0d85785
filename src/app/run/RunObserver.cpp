/*
 * Turns the game's events into run totals and trace lines. Event handlers are static and reach the
 * live observer through current_, while AfterFrame polls phase, combo, score and wallet, which no
 * handler here delivers. The menu channels are subscribed from construction and the run channels
 * from Attach, and the destructor undoes both sets. A game over takes two steps: its handler only
 * notes the grade, then the next AfterFrame builds the run's record and clears the per-run
 * counters.
 */
#include "app/run/RunObserver.h"

#include <string>

#include "common/Trace.h"
#include "game/input/SwipeDetector.h"
#include "game/input/TouchNHoldDetector.h"
#include "game/judging/CleaningArea.h"
#include "game/music/MusicController.h"
#include "game/run/GameManager.h"
#include "game/scoring/Lifebar_Script.h"
#include "game/scoring/Score.h"
#include "game/screens/AdMenu.h"
#include "game/screens/ContinueScreen.h"
#include "game/shop/Shop.h"
#include "game/state/CurrencyTracker.h"
#include "game/state/ItemFlagsHelper.h"
#include "scenes/GameLayout.h"

// The newest observer takes over current_, so handlers fill its summary from here on. The summary
// is held by reference and must outlive the observer.
RunObserver::RunObserver(RunSummary& summary) : summary_(summary) {
  current_ = this;
  Shop::OnBought.Subscribe(&OnBuy);
  Shop::OnSelected.Subscribe(&OnSelect);
  AdMenu::OnRewarded.Subscribe(&OnReward);
}

RunObserver::~RunObserver() {
  Shop::OnBought.Unsubscribe(&OnBuy);
  Shop::OnSelected.Unsubscribe(&OnSelect);
  AdMenu::OnRewarded.Unsubscribe(&OnReward);
  // The run channels were joined only if Attach ran, so only then are they left.
  if (attached_) {
    MusicController::onEntry.Unsubscribe(&OnEntry);
    MusicController::onBeat.Unsubscribe(&OnBeat);
    MusicController::onExit.Unsubscribe(&OnExit);
    TouchNHoldDetector::OnTap.Unsubscribe(&OnTap);
    TouchNHoldDetector::OnHold.Unsubscribe(&OnHold);
    SwipeDetector::OnSwipe.Unsubscribe(&OnSwipe);
    CleaningArea::OnHit.Unsubscribe(&OnHit);
    CleaningArea::OnMiss.Unsubscribe(&OnMiss);
    Score::OnLost.Unsubscribe(&OnLost);
    ContinueScreen::OnOfferShown.Unsubscribe(&OnOfferShown);
    ContinueScreen::OnContinued.Unsubscribe(&OnContinued);
    ContinueScreen::OnGameOver.Unsubscribe(&OnGameOver);
  }
  // An observer made later may already have taken current_; clearing it then would cut that one
  // off from its events.
  if (current_ == this) current_ = nullptr;
}

void RunObserver::Attach() {
  // A second call must not subscribe again, or each hit would count twice, and must not overwrite
  // walletStart.
  if (attached_) return;
  attached_ = true;
  MusicController::onEntry.Subscribe(&OnEntry);
  MusicController::onBeat.Subscribe(&OnBeat);
  MusicController::onExit.Subscribe(&OnExit);
  TouchNHoldDetector::OnTap.Subscribe(&OnTap);
  TouchNHoldDetector::OnHold.Subscribe(&OnHold);
  SwipeDetector::OnSwipe.Subscribe(&OnSwipe);
  CleaningArea::OnHit.Subscribe(&OnHit);
  CleaningArea::OnMiss.Subscribe(&OnMiss);
  Score::OnLost.Subscribe(&OnLost);
  ContinueScreen::OnOfferShown.Subscribe(&OnOfferShown);
  ContinueScreen::OnContinued.Subscribe(&OnContinued);
  ContinueScreen::OnGameOver.Subscribe(&OnGameOver);
  // Both ends start equal, so the wallet shows no change until AfterFrame polls it.
  summary_.walletStart = summary_.walletEnd = CurrencyTracker::GetCurrency();
}

void RunObserver::AfterFrame() {
  // Each handle is resolved once a frame (the score's used to be resolved twice).
  Score* const s = Score::score.get();
  // The phase is read only while both the controller and the score exist; otherwise the last known
  // values stand.
  if (GameManager* gm = GameManager::gameManager.get(); gm && s) {
    const int phase = static_cast<int>(gm->currentPhase);
    // While a game over waits to be recorded, a phase change belongs to what follows, so it is not
    // credited to the run that ended.
    if (phase > runPhase_ && !gameOverPending_) runPhase_ = phase;
    // lastPhase_ starts at -1, so even phase 0 counts as a change when first seen. A fall back to
    // an earlier phase is traced too, but highestPhase only grows: 0, 2, 1 leaves it at 2.
    if (phase != lastPhase_) {
      lastPhase_ = phase;
      summary_.phasesReached[static_cast<size_t>(phase)] = true;
      if (phase > summary_.highestPhase) summary_.highestPhase = phase;
      if (Trace::On()) Trace::Line("phase").Str("phase", ToString(gm->currentPhase)).End();
    }
  }
  if (s) {
    // The peak is sampled once a frame, so a combo that rises and breaks within one frame is not
    // seen. The two values below are overwritten instead, and keep their last reading once the
    // score object is gone.
    if (s->combo > summary_.comboPeak) summary_.comboPeak = s->combo;
    summary_.finalScore = s->currentScore;
    summary_.countedMisses = s->gradeArray[0];
  }
  summary_.bestScore = GameManager::GetMaxScore();
  if (attached_) summary_.walletEnd = CurrencyTracker::GetCurrency();
  // This comes last, so the record sees the phase just polled above. s may be null here.
  if (gameOverPending_) RecordGameOver(s);
}

void RunObserver::RecordGameOver(const Score* s) {
  // Recorded after the frame: the game-over screen has saved the best score by now.
  gameOverPending_ = false;
  RunSummary::Run run;
  run.grade = pendingGrade_;
  // Without a score object the record keeps 0 points and 0 coins, but is still added, so
  // gameOvers() counts the run.
  if (s) {
    run.score = s->currentScore;
    run.coins = s->coinsEarned;
  }
  run.best = GameManager::GetMaxScore();
  run.highestPhase = runPhase_;
  run.continuesPaid = runPaid_;
  run.continuesVideo = runVideo_;
  const int skin = ItemFlagsHelper::ToIndex(Shop::GetSelectedItem());
  // The bounds check keeps an index with no matching name from reading outside kSkinNames; -1, for
  // example, is recorded as the text "-1".
  run.skin = skin >= 0 && skin < game_layout::kSkinCount ? game_layout::kSkinNames[skin]
                                                         : std::to_string(skin);
  summary_.coins += run.coins;
  summary_.runs.push_back(run);
  // The next run starts again from the phase the game controller picks, and from a score of 0:
  // its first hit's points are its own, not less the last run's final score.
  runPhase_ = 0;
  lastScore_ = 0;
  lastMisses_ = 0;
  runPaid_ = runVideo_ = 0;
}

void RunObserver::TraceLife(const char* why) {
  if (Trace::On()) Trace::Line("life").Float("hp", Lifebar_Script::HP).Str("after", why).End();
}

// The count is kept whether or not the trace is on; only the line below depends on it. The music
// index is -1 when there is no controller.
void RunObserver::OnEntry() {
  if (!current_) return;
  current_->summary_.piecesPlayed++;
  if (Trace::On())
    Trace::Line("entry")
        .Int("music", MusicController::musicController
                          ? MusicController::musicController->GetCurrentMusicIndex()
                          : -1)
        .End();
}

void RunObserver::OnBeat(const MusicData& d) {
  // Beats feed no total, so without a trace there is nothing to do.
  if (!Trace::On()) return;
  Trace::Line("beat")
      .Float("beat", d.BeatDuration())
      .Int("pos", d.CurrentPosition())
      .Int("active", d.ActiveDuration())
      .Float("hp", Lifebar_Script::HP)
      .End();
}

void RunObserver::OnExit() {
  if (Trace::On()) Trace::Line("exit").End();
}

void RunObserver::OnTap(const TouchData& d) {
  if (Trace::On())
    Trace::Line("tap")
        .Int("finger", d.FingerId)
        .Float("x", d.Position.x)
        .Float("y", d.Position.y)
        .End();
}

void RunObserver::OnHold(const TouchData& d) {
  if (Trace::On())
    Trace::Line("hold")
        .Int("finger", d.FingerId)
        .Float("x", d.Position.x)
        .Float("y", d.Position.y)
        .End();
}

void RunObserver::OnSwipe(const SwipeData& d) {
  if (Trace::On())
    Trace::Line("swipe")
        .Str("dir", ToString(d.Direction))
        .Int("finger", d.FingerId)
        .Float("x", d.StartPosition.x)
        .Float("y", d.StartPosition.y)
        .End();
}

// A hit's points are the difference from the score at the previous hit or miss: with lastScore_ at
// 100 and the score now 120, the line says 20. This relies on the game's own handler having added
// the points first.
void RunObserver::OnHit(ObjectType obj, InputGrade grade) {
  if (!current_) return;
  RunObserver& self = *current_;
  self.summary_.hitsByGrade[static_cast<size_t>(grade)]++;
  const int score = Score::score ? Score::score->currentScore : 0;
  if (Trace::On()) {
    Trace::Line("hit")
        .Str("kind", ToString(obj))
        .Str("grade", ToString(grade))
        .Int("points", score - self.lastScore_)
        .Int("combo", Score::score ? Score::score->combo : 0)
        .End();
    self.TraceLife("hit");
  }
  // Updated with the trace off as well, so the next difference starts from the right score.
  self.lastScore_ = score;
}

void RunObserver::OnMiss(ObjectType obj, InputType input) {
  if (!current_) return;
  RunObserver& self = *current_;
  // gradeArray[0] is the score's count of misses. If it moved since the last miss, say from 3 to
  // 4, this miss was counted; if it still reads 3, the score ignored it.
  const int misses = Score::score ? Score::score->gradeArray[0] : 0;
  if (Trace::On()) {
    Trace::Line("miss")
        .Str("kind", ToString(obj))
        .Str("input", ToString(input))
        .Bool("counted", misses != self.lastMisses_)
        .End();
    self.TraceLife("miss");
  }
  self.lastMisses_ = misses;
  // Any score change up to this miss is absorbed here, so the next hit's points do not include it.
  self.lastScore_ = Score::score ? Score::score->currentScore : 0;
}

void RunObserver::OnLost(int grade) {
  if (!current_) return;
  RunObserver& self = *current_;
  // Nothing in this class sets lost_ back, so lost() stays true from the first loss on, even after
  // a continue. A run continued once and then lost again adds 2 to losses but ends with one
  // record.
  self.lost_ = true;
  self.summary_.runGrade = grade;
  self.summary_.losses++;
  if (Trace::On()) Trace::Line("lost").Int("grade", grade).Float("hp", Lifebar_Script::HP).End();
}

void RunObserver::OnOfferShown() {
  if (current_) current_->summary_.offers++;
}

void RunObserver::OnContinued(bool paid) {
  if (!current_) return;
  RunObserver& self = *current_;
  // Each continue is counted twice over: in the totals for the whole process, and in the per-run
  // counters that RecordGameOver copies and then zeroes.
  if (paid) {
    self.summary_.continuesPaid++;
    self.runPaid_++;
  } else {
    self.summary_.continuesVideo++;
    self.runVideo_++;
  }
}

// Only noted here, because the best score may not be saved yet while the event is being raised.
// AfterFrame makes the record.
void RunObserver::OnGameOver(int grade) {
  if (!current_) return;
  current_->gameOverPending_ = true;
  current_->pendingGrade_ = grade;
}

namespace {
// A skin's prefix ("beach"), or the flag's index when no skin has it.
std::string SkinOf(ItemFlags item) {
  const int i = ItemFlagsHelper::ToIndex(item);
  return i >= 0 && i < game_layout::kSkinCount ? game_layout::kSkinNames[i] : std::to_string(i);
}
}  // namespace

// The three menu handlers write trace lines only and touch no observer state, so they need no
// check of current_.
void RunObserver::OnBuy(ItemFlags item, int price) {
  if (Trace::On())
    Trace::Line("buy")
        .Str("skin", SkinOf(item))
        .Int("price", price)
        .Int("wallet", CurrencyTracker::GetCurrency())
        .End();
}

void RunObserver::OnSelect(ItemFlags item) {
  if (Trace::On()) Trace::Line("select").Str("skin", SkinOf(item)).End();
}

void RunObserver::OnReward(int coins) {
  if (Trace::On())
    Trace::Line("reward").Int("coins", coins).Int("wallet", CurrencyTracker::GetCurrency()).End();
}
