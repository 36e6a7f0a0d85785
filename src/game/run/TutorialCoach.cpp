/*
 * Two sources feed one banner: AfterFrame polls the spawner's hint, and the judging events put up
 * an acknowledgement. While ackLeft_ is above zero the polling is skipped, so an acknowledgement
 * outlasts the hint it replaced. shown_ records the current words, so the banner is rewritten only
 * when they change.
 */
#include "game/run/TutorialCoach.h"

#include "common/StaticInstance.h"
#include "engine/World.h"
#include "engine/ui/Text.h"
#include "game/judging/CleaningArea.h"
#include "game/obstacles/ObstacleManager.h"
#include "game/run/GameManager.h"

// Returns literals because AfterFrame compares addresses, not characters: a trigger must give the
// same pointer on each call, or the banner would be rewritten every frame.
const char* TutorialCoach::WordsFor(std::string_view trigger) {
  if (trigger == "Tap") return "TAP";
  if (trigger == "Up") return "SWIPE UP";
  if (trigger == "Down") return "SWIPE DOWN";
  if (trigger == "Left") return "SWIPE LEFT";
  if (trigger == "Right") return "SWIPE RIGHT";
  return "";
}

void TutorialCoach::Started() {
  CleaningArea::OnHit.Subscribe(this, &TutorialCoach::CleaningArea_OnHit);
  CleaningArea::OnMiss.Subscribe(this, &TutorialCoach::CleaningArea_OnMiss);
  Hide();
}

void TutorialCoach::Destroyed() {
  CleaningArea::OnHit.Unsubscribe(this, &TutorialCoach::CleaningArea_OnHit);
  CleaningArea::OnMiss.Unsubscribe(this, &TutorialCoach::CleaningArea_OnMiss);
}

// Without a live controller this is false, so the banner stays hidden.
bool TutorialCoach::InTutorial() const {
  const GameManager* gm = static_instance::Get(GameManager::gameManager);
  return gm && gm->GetCurrentPhase() == Phase::TUTORIAL;
}

void TutorialCoach::AfterFrame() {
  if (!InTutorial()) {
    if (shown_) Hide();
    return;
  }
  if (ackLeft_ > 0.0f) {
    ackLeft_ -= world().time().frameTime;  // scaled: a pause holds it
    if (ackLeft_ > 0.0f) return;
    ackLeft_ = 0.0f;
    // Resets shown_ as well, so a hint already up is written below in this same frame.
    Hide();
  }
  // The gesture's name, for as long as its hint shows.
  const ObstacleManager* spawner = static_instance::Get(ObstacleManager::obstacleManager);
  const engine::SceneObject* hint = spawner ? spawner->tutorial.get() : nullptr;
  const char* gesture = hint && hint->activeSelf() ? WordsFor(spawner->tutorialGesture()) : "";
  if (*gesture == '\0') {
    if (shown_) Hide();
  } else if (shown_ != gesture) {
    Show(gesture, kGestureColor);
  }
}

void TutorialCoach::CleaningArea_OnHit(ObjectType obj, InputGrade /*grade*/) {
  if (obj == ObjectType::NONE || !InTutorial()) return;
  Show(kNice, kNiceColor);
  // Restarts the full time, so a second judgement during an acknowledgement replaces it.
  ackLeft_ = kAckSeconds;
}

void TutorialCoach::CleaningArea_OnMiss(ObjectType obj, InputType /*inputType*/) {
  // A gesture with nothing to judge is no miss of the obstacle being taught.
  if (obj == ObjectType::NONE || !InTutorial()) return;
  Show(kMissed, kMissedColor);
  ackLeft_ = kAckSeconds;
}

void TutorialCoach::Show(const char* text, engine::Color color) {
  shown_ = text;
  if (engine::Text* t = words.get()) {
    t->text = text;
    t->color = color;
  }
  if (engine::SceneObject* b = banner.get()) b->SetActive(true);
}

void TutorialCoach::Hide() {
  // nullptr equals no gesture, so the next hint sets text and colour afresh.
  shown_ = nullptr;
  if (engine::SceneObject* b = banner.get()) b->SetActive(false);
}
