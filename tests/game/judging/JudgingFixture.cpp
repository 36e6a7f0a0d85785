/*
 * Builds a small judging scene and turns what the cleaning area reports into lines of text. The
 * channel handlers are static, so they share the log and the grade animator through function-local
 * statics instead of members. That state outlives a test, so set-up clears the log and points the
 * handle at the new animator.
 */
#include "JudgingFixture.h"

#include "engine/World.h"

std::vector<std::string>& JudgingFixture::Events() {
  static std::vector<std::string> events;
  return events;
}

engine::Handle<engine::Animator>& JudgingFixture::GradeHandle() {
  static engine::Handle<engine::Animator> grade;
  return grade;
}

void JudgingFixture::SetUp() {
  EngineFixture::SetUp();
  Events().clear();
  engine::SceneObject* cam = Make("Main Camera");
  cam->SetTag(std::string(engine::Camera::kMainCameraTag));
  cam->AddComponent<engine::Camera>()->orthographicSize = 8.0f;

  engine::SceneObject* detectors = Make("InputDetector");
  detectors->AddComponent<SwipeDetector>();
  detectors->AddComponent<TouchNHoldDetector>();

  gradeArea = Make("GradeArea")->AddComponent<engine::Animator>();
  GradeHandle() = gradeArea;

  engine::SceneObject* area = Make("CleaningArea");
  area->AddComponent<engine::BoxTrigger>(engine::Vec2{9.0f, 2.8f});
  zone = area->AddComponent<CleaningArea>();

  // Subscribed before the first step, so nothing raised from then on escapes the log.
  CleaningArea::OnHit.Subscribe(&JudgingFixture::OnHit);
  CleaningArea::OnMiss.Subscribe(&JudgingFixture::OnMiss);
  CleaningArea::OnObjectEnterCleaningArea.Subscribe(&JudgingFixture::OnEnter);
  CleaningArea::OnObjectExitCleaningArea.Subscribe(&JudgingFixture::OnExit);
  Settle();  // everything starts
}

void JudgingFixture::Tap(engine::Vec2 pixel) {
  TouchDown(0, pixel.x, pixel.y);
  Tick();
  TouchUp(0, pixel.x, pixel.y);
  Tick();
}

// Reads the latest trigger at the moment the hit is raised. A zone that fired its trigger after
// the hit would show up as "(none)" or as the previous word.
void JudgingFixture::OnHit(ObjectType type, InputGrade grade) {
  std::string last = "none";
  if (engine::Animator* a = GradeHandle().get()) {
    const auto fired = a->FiredTriggers();
    if (!fired.empty()) last = fired.back();
  }
  Events().push_back(std::string("hit ") + ToString(type) + " " + ToString(grade) + " (" + last +
                     ")");
}

void JudgingFixture::OnMiss(ObjectType type, InputType input) {
  Events().push_back(std::string("miss ") + ToString(type) + " " + ToString(input));
}

void JudgingFixture::OnEnter(engine::SceneObject* obj) {
  // The name is copied into the log, so the entry stays valid after the object is destroyed.
  Events().push_back("enter " + obj->name());
}

void JudgingFixture::OnExit(engine::SceneObject* obj) {
  Events().push_back("exit " + obj->name());
}
