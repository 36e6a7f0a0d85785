/*
 * Shows where taps, holds and swipes happened by placing a marker or line in the world and fading
 * it out. Started finds the three child renderers and subscribes to the detectors' static events.
 * A gesture handler converts pixels to world positions, moves its trail and calls Show, which
 * restarts the trail's entry in fades_. EveryFrame then ages the entries, and Apply turns age into
 * alpha.
 */
#include "game/input/DrawInput.h"

#include <array>

#include "engine/Camera.h"
#include "engine/LineRenderer.h"
#include "engine/Log.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "game/input/SwipeDetector.h"
#include "game/input/TouchNHoldDetector.h"

namespace {
constexpr engine::LogTopic kLog{"input"};
constexpr float kSwipeStartWidth = 0.1f;  // where the swipe was recognised
constexpr float kSwipeEndWidth = 0.2f;    // where it came from
}  // namespace

void DrawInput::Started() {
  TouchNHoldDetector::OnHold.Subscribe(this, &DrawInput::TouchNHoldDetector_OnHold);
  TouchNHoldDetector::OnTap.Subscribe(this, &DrawInput::TouchNHoldDetector_OnTap);
  SwipeDetector::OnSwipe.Subscribe(this, &DrawInput::SwipeDetector_OnSwipe);

  tap = object().FindChild("TapRenderer");
  hold = object().FindChild("HoldRenderer");
  engine::SceneObject* swipeObject = object().FindChild("SwipeRenderer");
  swipe = swipeObject ? swipeObject->GetComponent<engine::LineRenderer>() : nullptr;
  // Missing children are tolerated: each handler and Apply check their own handle, so the
  // remaining trails still work.
  if (!tap || !hold || !swipe) {
    kLog.Warning(
        "DrawInput needs the children \"TapRenderer\", \"HoldRenderer\" and \"SwipeRenderer\" "
        "(the last with a LineRenderer); the missing trails are not drawn");
  }
  if (engine::LineRenderer* line = swipe.get()) {
    line->startWidth = kSwipeStartWidth;
    line->endWidth = kSwipeEndWidth;
    // The alpha set in the scene becomes the trail's full strength. It must be read before the
    // first Apply, which overwrites it with the faded value.
    fades_[kSwipe].alpha = line->startColor.a;
  }
  for (int trail : {kTap, kHold}) {
    engine::SceneObject* marker = (trail == kTap ? tap : hold).get();
    const auto* sprite = marker ? marker->GetComponent<engine::SpriteRenderer>() : nullptr;
    if (sprite) fades_[trail].alpha = sprite->color.a;
  }
  for (int trail : {kTap, kHold, kSwipe}) Apply(trail);  // hidden until their first gesture
}

void DrawInput::EveryFrame() {
  const float dt = world().time().realFrameTime;
  for (int trail : {kTap, kHold, kSwipe}) {
    Fade& f = fades_[trail];
    // Finished trails are skipped. The step that reaches kFadeSeconds still calls Apply below,
    // which writes the final alpha of 0.
    if (f.age >= kFadeSeconds) continue;
    f.age += dt;
    Apply(trail);
  }
}

void DrawInput::Show(int trail) {
  fades_[trail].age = 0.0f;
  Apply(trail);
}

void DrawInput::Apply(int trail) {
  const Fade& f = fades_[trail];
  // Falls linearly from 1 to 0, and the test keeps a long frame from making it negative. A trail
  // with full alpha 0.8 stands at 0.4 halfway through the fade.
  const float left = f.age >= kFadeSeconds ? 0.0f : 1.0f - f.age / kFadeSeconds;
  const float a = f.alpha * left;
  if (trail == kSwipe) {
    if (engine::LineRenderer* line = swipe.get()) {
      line->startColor.a = a;
      line->endColor.a = a;
    }
    return;
  }
  engine::SceneObject* marker = (trail == kTap ? tap : hold).get();
  if (auto* sprite = marker ? marker->GetComponent<engine::SpriteRenderer>() : nullptr)
    sprite->color.a = a;
}

// Mirrors Started: a subscription added there needs its counterpart here, since the static events
// do not belong to this object.
void DrawInput::Destroyed() {
  TouchNHoldDetector::OnHold.Unsubscribe(this, &DrawInput::TouchNHoldDetector_OnHold);
  TouchNHoldDetector::OnTap.Unsubscribe(this, &DrawInput::TouchNHoldDetector_OnTap);
  SwipeDetector::OnSwipe.Unsubscribe(this, &DrawInput::SwipeDetector_OnSwipe);
}

// On false, `world` is left unchanged and must not be used.
bool DrawInput::ToWorld(engine::Vec2 pixels, engine::Vec2& world) const {
  const engine::Camera* camera = engine::Camera::main();
  if (!camera) {
    kLog.Warning(
        "DrawInput has no camera to place the input trails; give the scene a Camera tagged "
        "\"MainCamera\"");
    return false;
  }
  world = camera->ScreenToWorld(pixels);
  return true;
}

void DrawInput::TouchNHoldDetector_OnTap(const TouchData& data) {
  engine::SceneObject* marker = tap.get();
  engine::Vec2 p;
  // The marker is tested first, so a missing one does not also cause a camera warning.
  if (marker && ToWorld(data.Position, p)) {
    marker->SetPosition(p);
    Show(kTap);
  }
}

void DrawInput::TouchNHoldDetector_OnHold(const TouchData& data) {
  engine::SceneObject* marker = hold.get();
  engine::Vec2 p;
  if (marker && ToWorld(data.Position, p)) {
    marker->SetPosition(p);
    Show(kHold);
  }
}

void DrawInput::SwipeDetector_OnSwipe(const SwipeData& data) {
  engine::LineRenderer* line = swipe.get();
  if (!line) return;
  std::array<engine::Vec2, 2> points;
  // Both ends are converted before the line is touched, so a failure leaves the previous swipe as
  // it was.
  if (!ToWorld(data.StartPosition, points[0]) || !ToWorld(data.EndPosition, points[1])) return;
  // The line's points replace the last swipe's; the storage is reused.
  line->SetPositions(std::span<const engine::Vec2>(points));
  Show(kSwipe);
}
