#include "app/run/RunObserver.h"

#include "common/Trace.h"
#include "game/GameManager.h"
#include "input/SwipeDetector.h"
#include "input/TouchNHoldDetector.h"
#include "judging/CleaningArea.h"
#include "music/MusicController.h"
#include "scoring/Lifebar_Script.h"
#include "scoring/Score.h"

RunObserver::RunObserver(RunSummary& summary) : summary_(summary) {
  current_ = this;
}

RunObserver::~RunObserver() {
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
  }
  if (current_ == this) current_ = nullptr;
}

void RunObserver::Attach() {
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
}

void RunObserver::AfterFrame() {
  if (GameManager* gm = GameManager::gameManager.get(); gm && Score::score) {
    const int phase = static_cast<int>(gm->currentPhase);
    if (phase != lastPhase_) {
      lastPhase_ = phase;
      summary_.phasesReached[static_cast<size_t>(phase)] = true;
      if (phase > summary_.highestPhase) summary_.highestPhase = phase;
      if (Trace::On()) Trace::Line("phase").Str("phase", ToString(gm->currentPhase)).End();
    }
  }
  if (Score* s = Score::score.get()) {
    if (s->combo > summary_.comboPeak) summary_.comboPeak = s->combo;
    summary_.finalScore = s->currentScore;
    summary_.countedMisses = s->gradeArray[0];
  }
  summary_.bestScore = GameManager::GetMaxScore();
}

void RunObserver::TraceLife(const char* why) {
  if (Trace::On()) Trace::Line("life").Float("hp", Lifebar_Script::HP).Str("after", why).End();
}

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
  self.lastScore_ = score;
}

void RunObserver::OnMiss(ObjectType obj, InputType input) {
  if (!current_) return;
  RunObserver& self = *current_;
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
  self.lastScore_ = Score::score ? Score::score->currentScore : 0;
}

void RunObserver::OnLost(int grade) {
  if (!current_) return;
  RunObserver& self = *current_;
  self.lost_ = true;
  self.summary_.runGrade = grade;
  if (Score* s = Score::score.get()) self.summary_.coins = s->GradeToCoins();
  if (Trace::On()) Trace::Line("lost").Int("grade", grade).Float("hp", Lifebar_Script::HP).End();
}
