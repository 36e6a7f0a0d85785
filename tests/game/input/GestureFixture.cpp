/*
 * Records what the two detectors raise while scripted touches drive them. SetUp puts both on one
 * object and subscribes static handlers, which append each tap, hold or swipe to the log behind
 * Seen(). StillTouch and Stroke queue finger events and tick, so the log is filled when they
 * return.
 */
#include "GestureFixture.h"

#include "engine/World.h"

// Static handlers have no fixture instance to write to, so the log outlives a test and SetUp must
// empty it.
std::vector<GestureFixture::Gesture>& GestureFixture::Seen() {
  static std::vector<Gesture> log;
  return log;
}

std::vector<std::string> GestureFixture::Kinds() {
  std::vector<std::string> kinds;
  for (const auto& g : Seen()) kinds.push_back(g.kind);
  return kinds;
}

void GestureFixture::SetUp() {
  EngineFixture::SetUp();
  Seen().clear();
  engine::SceneObject* obj = Make("InputDetector");
  swipes = obj->AddComponent<SwipeDetector>();
  touches = obj->AddComponent<TouchNHoldDetector>();
  TouchNHoldDetector::OnTap.Subscribe(&GestureFixture::OnTap);
  TouchNHoldDetector::OnHold.Subscribe(&GestureFixture::OnHold);
  SwipeDetector::OnSwipe.Subscribe(&GestureFixture::OnSwipe);
  Tick();  // both start
}

void GestureFixture::OnTap(const TouchData& d) {
  Seen().push_back({"tap", d.FingerId, d.Position, {}, engine::World::Current().time().frameCount});
}

void GestureFixture::OnHold(const TouchData& d) {
  Seen().push_back(
      {"hold", d.FingerId, d.Position, {}, engine::World::Current().time().frameCount});
}

void GestureFixture::OnSwipe(const SwipeData& d) {
  Seen().push_back({ToString(d.Direction), d.FingerId, d.StartPosition, d.EndPosition,
                    engine::World::Current().time().frameCount});
}

void GestureFixture::StillTouch(int frames, engine::Vec2 at) {
  TouchDown(0, at.x, at.y);
  // For 9 frames, eight ticks hold the finger and the lift takes the ninth: 1.125 s.
  Tick(frames - 1);
  TouchUp(0, at.x, at.y);
  Tick();
}

void GestureFixture::Stroke(engine::Vec2 from, engine::Vec2 delta, int steps) {
  TouchDown(0, from.x, from.y);
  Tick();
  engine::Vec2 at = from;
  for (int i = 0; i < steps; ++i) {
    at += delta;
    TouchMove(0, at.x, at.y);
    Tick();
  }
  // Lifting at the last point adds no movement.
  TouchUp(0, at.x, at.y);
  Tick();
}
