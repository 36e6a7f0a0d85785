#pragma once

#include <string>
#include <vector>

#include "common/Tags.h"
#include "engine/Camera.h"
#include "engine/Handle.h"
#include "engine/Physics.h"
#include "engine/animation/Animator.h"
#include "game/input/SwipeDetector.h"
#include "game/input/TouchNHoldDetector.h"
#include "game/judging/CleaningArea.h"
#include "support/EngineFixture.h"

// The real judging path: touches and keys into the engine's input, through both detectors,
// into a cleaning area with real obstacles, out through its four channels (recorded in order).
//
// The zone sits at the origin, 9 x 2.8 world units. The camera is at the origin too, with
// orthographic size 8 on the default 1080 x 1920 screen: 120 pixels a world unit and the
// centre pixel (540, 960) exactly at (0, 0), so taps at the centre pixel are at x = 0 exactly.
class JudgingFixture : public EngineFixture {
 protected:
  static constexpr float kPixelsPerUnit = 120.0f;
  static constexpr engine::Vec2 kCentre{540.0f, 960.0f};
  // Frames of 0.125 s: six physics steps each; a finger still for 9 frames holds.
  static constexpr double kTick = 0.125;

  CleaningArea* zone = nullptr;
  engine::Animator* gradeArea = nullptr;

  void SetUp() override;
  void Tick(int frames = 1) { Step(frames, kTick); }
  // One frame of exactly one physics step: obstacles made inside the zone are listed.
  void Settle() { Step(1, 0.02); }

  // An obstacle of kind K at `at` (world units): tag "Object", a 1.6 x 1.4 volume, a body, and
  // an Animator where the kind needs one.
  template <class K>
  K* AddObstacle(const std::string& name, engine::Vec2 at, bool active = true) {
    engine::SceneObject* o = Make(name);
    if (!active) o->SetActive(false);
    o->SetTag(std::string(tags::kObject));
    o->SetPosition(at);
    o->AddComponent<engine::BoxTrigger>(engine::Vec2{1.6f, 1.4f});
    o->AddComponent<engine::Body>();
    o->AddComponent<engine::Animator>();
    return o->AddComponent<K>();
  }

  // A tap of finger 0 at a screen pixel: down, then up the next frame.
  void Tap(engine::Vec2 pixel);
  // The pixel over world point (x, y).
  static engine::Vec2 PixelAt(float x, float y) {
    return {kCentre.x + x * kPixelsPerUnit, kCentre.y + y * kPixelsPerUnit};
  }

  // "hit TRASH GREAT (Great)" (the last trigger GradeArea had fired when the hit was raised),
  // "miss NONE TAP", "enter Cup", "exit Cup".
  static std::vector<std::string>& Events();

 private:
  static void OnHit(ObjectType type, InputGrade grade);
  static void OnMiss(ObjectType type, InputType input);
  static void OnEnter(engine::SceneObject* obj);
  static void OnExit(engine::SceneObject* obj);
  static engine::Handle<engine::Animator>& GradeHandle();
};
