#include "game/input/TouchNHoldDetector.h"

#include <cmath>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "game/input/SwipeDetector.h"

namespace {
constexpr engine::LogTopic kLog{"input"};
}  // namespace

EventChannel<const TouchData&> TouchNHoldDetector::OnHold;
EventChannel<const TouchData&> TouchNHoldDetector::OnTap;
EventChannel<bool> TouchNHoldDetector::OnPowerUpSwitch;

bool TouchNHoldDetector::ValidSlot(int fingerId) {
  return fingerId >= 0 && fingerId < kSlots;
}

void TouchNHoldDetector::ClearSlot(int f) {
  currentHoldTime[static_cast<size_t>(f)] = 0.0f;
  ignoreFinger[static_cast<size_t>(f)] = false;
}

void TouchNHoldDetector::Started() {
  fingerDownPosition = {};
  fingerUpPosition = {};
  currentHoldTime = {};
  ignoreFinger = {};
  gestureTime_ = {};
  tracking_ = {};
  SwipeDetector::OnSwipe.Subscribe(this, &TouchNHoldDetector::SwipeDetector_OnSwipe);
}

void TouchNHoldDetector::Destroyed() {
  SwipeDetector::OnSwipe.Unsubscribe(this, &TouchNHoldDetector::SwipeDetector_OnSwipe);
}

void TouchNHoldDetector::AfterFrame() {
  const engine::Input& input = world().input();
  // Hold time grows only on a reported touch (a held finger is reported Stationary every frame),
  // so a frame without touches has nothing to do here.
  if (input.touchCount() == 0) return;
  const float dt = world().time().frameTime;  // scaled: a paused game holds nothing
  for (int i = 0; i < input.touchCount(); ++i) {
    const engine::Touch& touch = input.GetTouch(i);
    const int f = touch.fingerId;
    if (f >= kSlots) {
      // The hidden feature: every frame a sixth finger is down flips the power-up.
      OnPowerUpSwitch.Raise(easterEggToggle);
      easterEggToggle = !easterEggToggle;
      kLog.Info("ERROR: Too many fingers!");
      continue;
    }
    if (f < 0) {
      kLog.Warning(
          "TouchNHoldDetector ignored a touch with a negative finger index; the input "
          "producer must number fingers from 0");
      continue;
    }
    const auto s = static_cast<size_t>(f);
    const engine::TouchPhase phase = touch.phase;
    // A touch that went down before this detector watched (the press that left the last
    // screen, lifted in this scene) gives nothing.
    if (phase == engine::TouchPhase::Began)
      tracking_[s] = true;
    else if (!tracking_[s])
      continue;
    if (phase == engine::TouchPhase::Ended || phase == engine::TouchPhase::Cancelled)
      tracking_[s] = false;

    if (phase == engine::TouchPhase::Cancelled) {
      // The platform took the touch back: it gives no tap and no hold, and leaves the slot
      // clean, so the next touch on this finger is judged on its own.
      ClearSlot(f);
      continue;
    }
    if (phase == engine::TouchPhase::Began || CheckIfMovedTooMuch(f)) {
      currentHoldTime[s] = 0.0f;
      fingerUpPosition[s] = touch.position;
      fingerDownPosition[s] = touch.position;
      // A new touch starts unclaimed. A flag left by a touch that never ended here (input
      // cleared on focus loss) or by a keyboard swipe while this finger was up would otherwise
      // swallow this touch's tap.
      if (phase == engine::TouchPhase::Began) ignoreFinger[s] = false;
    }
    if (!CheckIfMovedTooMuch(f)) {
      currentHoldTime[s] += dt;
      // A hold is due at the instant the still time passed holdTime: this frame's time less
      // what it ran over (scaled seconds, as the still time counts them).
      const double over = static_cast<double>(currentHoldTime[s] - holdTime);
      const float scale = world().time().timeScale;
      gestureTime_[s] = input.frameTime() - (scale > 0 ? over / static_cast<double>(scale) : 0.0);
      DetectHold(f);
    }
    if (phase == engine::TouchPhase::Ended) {
      gestureTime_[s] = touch.time;  // a tap at its lift
      DetectTap(f);
      ClearSlot(f);
    }
    if (phase == engine::TouchPhase::Moved) fingerDownPosition[s] = touch.position;
  }
}

void TouchNHoldDetector::SwipeDetector_OnSwipe(const SwipeData& data) {
  if (!ValidSlot(data.FingerId)) {
    kLog.Warning("TouchNHoldDetector ignored a swipe that named finger " +
                 std::to_string(data.FingerId) +
                 ", outside slots 0 to 4 (swipes must come from the swipe detector's slots)");
    return;
  }
  ignoreFinger[static_cast<size_t>(data.FingerId)] = true;
}

void TouchNHoldDetector::DetectHold(int fingerId) {
  if (!ValidSlot(fingerId)) return;
  const auto s = static_cast<size_t>(fingerId);
  if (!CheckIfEnoughTime(fingerId) || ignoreFinger[s]) return;
  ignoreFinger[s] = true;
  const TouchData data{fingerId, fingerDownPosition[s], gestureTime_[s]};
  OnHold.Raise(data);
}

void TouchNHoldDetector::DetectTap(int fingerId) {
  if (!ValidSlot(fingerId)) return;
  const auto s = static_cast<size_t>(fingerId);
  if (CheckIfEnoughTime(fingerId) || ignoreFinger[s]) return;
  const TouchData data{fingerId, fingerDownPosition[s], gestureTime_[s]};
  OnTap.Raise(data);
}

bool TouchNHoldDetector::CheckIfEnoughTime(int fingerId) const {
  if (!ValidSlot(fingerId)) return false;
  return currentHoldTime[static_cast<size_t>(fingerId)] > holdTime;
}

bool TouchNHoldDetector::CheckIfMovedTooMuch(int fingerId) const {
  if (!ValidSlot(fingerId)) return false;
  const auto s = static_cast<size_t>(fingerId);
  const engine::Vec2 down = fingerDownPosition[s];
  const engine::Vec2 up = fingerUpPosition[s];
  return std::fabs(down.y - up.y) + std::fabs(down.x - up.x) > movementThreshold;
}
