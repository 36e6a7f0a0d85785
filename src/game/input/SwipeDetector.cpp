#include "game/input/SwipeDetector.h"

#include <cmath>

#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "game/input/TouchNHoldDetector.h"

namespace {
constexpr engine::LogTopic kLog{"input"};
}  // namespace

EventChannel<const SwipeData&> SwipeDetector::OnSwipe;

namespace {
// Keyboard swipes go out on this slot (a second finger's).
constexpr int kKeyboardSlot = 1;
}  // namespace

bool SwipeDetector::ValidSlot(int fingerId) {
  return fingerId >= 0 && fingerId < kSlots;
}

void SwipeDetector::Started() {
  swipeTime_ = {};
  given_ = {};
  tracking_ = {};
  fingerDownPosition = {};
  fingerUpPosition = {};
  ignoreFinger = {};
  TouchNHoldDetector::OnHold.Subscribe(this, &SwipeDetector::TouchNHoldDetector_OnHold);
}

void SwipeDetector::Destroyed() {
  TouchNHoldDetector::OnHold.Unsubscribe(this, &SwipeDetector::TouchNHoldDetector_OnHold);
}

void SwipeDetector::EveryFrame() {
  const engine::Input& input = world().input();
  // Swipes come only from the four swipe keys or from reported touches; most frames have
  // neither, and return here before any register is saved (the work is out of line).
  if (input.touchCount() == 0 && !input.anyKeyDown()) return;
  ReadKeysAndTouches(input);
}

void SwipeDetector::ReadKeysAndTouches(const engine::Input& input) {
  // 1. Keys, in this order; several may fire in one frame.
  // Each at the instant its key went down.
  using engine::Key;
  if (input.GetKeyDown(Key::W))
    SendSwipe(InputType::SWIPE_UP, kKeyboardSlot, input.GetKeyTime(Key::W));
  if (input.GetKeyDown(Key::S))
    SendSwipe(InputType::SWIPE_DOWN, kKeyboardSlot, input.GetKeyTime(Key::S));
  if (input.GetKeyDown(Key::A))
    SendSwipe(InputType::SWIPE_LEFT, kKeyboardSlot, input.GetKeyTime(Key::A));
  if (input.GetKeyDown(Key::D))
    SendSwipe(InputType::SWIPE_RIGHT, kKeyboardSlot, input.GetKeyTime(Key::D));

  // 2. Touches, in the order the input gives them.
  for (int i = 0; i < input.touchCount(); ++i) {
    const engine::Touch& touch = input.GetTouch(i);
    const int f = touch.fingerId;
    if (f >= kSlots) {
      kLog.Info("ERROR: Too many fingers!");
      continue;
    }
    if (f < 0) {
      kLog.Warning(
          "SwipeDetector ignored a touch with a negative finger index; the input producer must "
          "number fingers from 0");
      continue;
    }
    const auto s = static_cast<size_t>(f);
    if (touch.phase != engine::TouchPhase::Began && !tracking_[s]) continue;  // from before
    switch (touch.phase) {
      case engine::TouchPhase::Began:
        tracking_[s] = true;
        given_[s] = 0;
        fingerUpPosition[s] = touch.position;
        fingerDownPosition[s] = touch.position;
        // A new touch starts unblocked, even if the last one on this finger was cancelled
        // or lost before its end cleared the flag.
        ignoreFinger[s] = false;
        break;
      case engine::TouchPhase::Ended:
        swipeTime_[s] = CrossingTime(input, f, touch.position, touch.time);
        fingerDownPosition[s] = touch.position;
        DetectSwipe(f);
        ignoreFinger[s] = false;
        tracking_[s] = false;
        given_[s] = 0;
        break;
      case engine::TouchPhase::Moved:
        if (detectSwipeOnlyAfterRelease) break;
        swipeTime_[s] = CrossingTime(input, f, touch.position, touch.time);
        fingerDownPosition[s] = touch.position;
        DetectSwipe(f);
        break;
      case engine::TouchPhase::Cancelled:
        // Withdrawn by the platform: no swipe, and the slot is left clean.
        ignoreFinger[s] = false;
        tracking_[s] = false;
        given_[s] = 0;
        break;
      case engine::TouchPhase::Stationary:
        break;
    }
  }
}

double SwipeDetector::CrossingTime(const engine::Input& input, int f, engine::Vec2 at,
                                   double fallback) const {
  // The frame's position decides whether there is a swipe and which way (the rules above);
  // the first of the frame's events on this finger that already lay past the distance from
  // the reference point says when. Without one in the list (it overflowed): the touch's
  // latest event.
  const engine::Vec2 from = fingerUpPosition[static_cast<size_t>(f)];
  const float scale = ReferenceScale();
  auto past = [&](engine::Vec2 p) {
    return std::fabs(p.y - from.y) * scale > minDistanceForSwipe ||
           std::fabs(p.x - from.x) * scale > minDistanceForSwipe;
  };
  if (!past(at)) return fallback;
  for (int i = 0; i < input.eventCount(); ++i) {
    const engine::InputEvent& e = input.GetEvent(i);
    if (e.finger != f ||
        (e.kind != engine::InputEventKind::Move && e.kind != engine::InputEventKind::Up))
      continue;
    if (past(e.position)) return e.time;
  }
  return fallback;
}

void SwipeDetector::TouchNHoldDetector_OnHold(const TouchData& data) {
  if (!ValidSlot(data.FingerId)) {
    kLog.Warning("SwipeDetector ignored a hold that named finger " + std::to_string(data.FingerId) +
                 ", outside slots 0 to 4");
    return;
  }
  ignoreFinger[static_cast<size_t>(data.FingerId)] = true;
}

void SwipeDetector::SendSwipe(InputType direction, int fingerId) {
  SendSwipe(direction, fingerId, world().input().frameTime());
}

void SwipeDetector::SendSwipe(InputType direction, int fingerId, double time) {
  if (!ValidSlot(fingerId)) {
    kLog.Warning("SwipeDetector::SendSwipe needs a finger slot from 0 to 4, got " +
                 std::to_string(fingerId) + "; no swipe sent");
    return;
  }
  const auto s = static_cast<size_t>(fingerId);
  SwipeData data;
  data.StartPosition = fingerDownPosition[s];
  data.EndPosition = fingerUpPosition[s];
  data.Direction = direction;
  data.FingerId = fingerId;
  data.Time = time;
  data.Continued = continued_;
  continued_ = false;
  OnSwipe.Raise(data);
}

void SwipeDetector::DetectSwipe(int fingerId) {
  if (!ValidSlot(fingerId)) return;
  const auto s = static_cast<size_t>(fingerId);
  if (!SwipeDistanceCheckMet(fingerId) || ignoreFinger[s]) return;
  InputType direction;
  if (IsVerticalSwipe(fingerId)) {
    direction = fingerDownPosition[s].y - fingerUpPosition[s].y > 0 ? InputType::SWIPE_UP
                                                                    : InputType::SWIPE_DOWN;
  } else {  // equal distances go to the horizontal
    direction = fingerDownPosition[s].x - fingerUpPosition[s].x > 0 ? InputType::SWIPE_RIGHT
                                                                    : InputType::SWIPE_LEFT;
  }
  const auto bit = static_cast<uint8_t>(1u << static_cast<unsigned>(direction));
  continued_ = (given_[s] & bit) != 0;
  given_[s] |= bit;
  SendSwipe(direction, fingerId, swipeTime_[s]);
  // The next swipe of this stroke is measured from here.
  fingerUpPosition[s] = fingerDownPosition[s];
}

float SwipeDetector::ReferenceScale() {
  const float height = engine::Camera::screenSize().y;
  return height > 0 ? engine::Camera::kDefaultScreenHeight / height : 1.0f;
}

bool SwipeDetector::SwipeDistanceCheckMet(int fingerId) const {
  const float scale = ReferenceScale();
  return VerticalMovementDistance(fingerId) * scale > minDistanceForSwipe ||
         HorizontalMovementDistance(fingerId) * scale > minDistanceForSwipe;
}

bool SwipeDetector::IsVerticalSwipe(int fingerId) const {
  return VerticalMovementDistance(fingerId) > HorizontalMovementDistance(fingerId);
}

float SwipeDetector::VerticalMovementDistance(int fingerId) const {
  if (!ValidSlot(fingerId)) return 0.0f;
  const auto s = static_cast<size_t>(fingerId);
  return std::fabs(fingerDownPosition[s].y - fingerUpPosition[s].y);
}

float SwipeDetector::HorizontalMovementDistance(int fingerId) const {
  if (!ValidSlot(fingerId)) return 0.0f;
  const auto s = static_cast<size_t>(fingerId);
  return std::fabs(fingerDownPosition[s].x - fingerUpPosition[s].x);
}
