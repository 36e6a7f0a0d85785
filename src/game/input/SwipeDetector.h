#pragma once

#include <array>

#include "common/Enums.h"
#include "common/EventChannel.h"
#include "engine/Component.h"
#include "engine/Vec2.h"
#include "game/input/SwipeData.h"
#include "game/input/TouchData.h"

namespace engine {
class Input;
}

// Turns finger strokes (and the keys W, S, A, D) into swipes with one of four directions.
//
// Every frame (EveryFrame), before the tap and hold detector looks at the same touches after
// the frame:
//   1. Keys that went down this frame, in the order W (UP), S (DOWN), A (LEFT), D (RIGHT):
//      each sends a swipe on finger slot 1 with whatever positions slot 1 holds.
//   2. Each touch, f its finger index: f >= 5 logs "ERROR: Too many fingers!" and is skipped;
//      Began sets both points; Moved (unless detectSwipeOnlyAfterRelease) stores the point and
//      runs DetectSwipe; Ended stores the point, runs DetectSwipe, then clears the slot.
// DetectSwipe: when one axis of the movement since the reference point is strictly more than
// minDistanceForSwipe, and the slot is not a hold: the larger axis decides the direction (a tie
// goes to the horizontal), the swipe is raised, and the reference point moves to the current
// point, so one long stroke gives a swipe every 20-odd pixels: a 100-pixel stroke up in 10-pixel
// frames gives SWIPE_UP at 30, 60 and 90 pixels. The second and third are marked Continued (the
// stroke already swiped up): they may clean another obstacle that wants a swipe up, but the
// judge counts none of them as a miss. A stroke that turns gives its new direction as usual.
//
// Distances are in the canvas's reference pixels (a 1920-pixel-tall screen), so the same stroke
// of the finger gives the same swipes on any screen: 20 reference pixels are 20 screen pixels
// on a 1080 x 1920 phone and 10 on a 540 x 960 window.
//
// Only touches that began while this detector watched count: one that went down before the
// scene was there (the press that left the last screen) gives no swipe.
class SwipeDetector : public engine::Component {
 public:
  static constexpr int kSlots = 5;

  // Per slot: the finger's latest tracked position.
  std::array<engine::Vec2, kSlots> fingerDownPosition{};
  // Per slot: the reference point the next swipe is measured from.
  std::array<engine::Vec2, kSlots> fingerUpPosition{};
  // Per slot: the touch became a hold and gives no swipe.
  std::array<bool, kSlots> ignoreFinger{};

  // Reference pixels per screen pixel on the current screen.
  static float ReferenceScale();

  // True: a touch is judged once, when the finger is lifted, from touch-down to lift.
  bool detectSwipeOnlyAfterRelease = false;
  // Pixels one axis of the movement must exceed (strictly).
  float minDistanceForSwipe = 20.0f;

  static EventChannel<const SwipeData&> OnSwipe;

  void Started() override;
  void EveryFrame() override;
  void Destroyed() override;

  // OnHold of the tap and hold detector: this touch gives no swipe any more.
  void TouchNHoldDetector_OnHold(const TouchData& data);

  // Raises OnSwipe from slot fingerId: StartPosition = fingerDownPosition, EndPosition =
  // fingerUpPosition, Time = `time` (input clock; without it, the frame's).
  void SendSwipe(InputType direction, int fingerId);
  void SendSwipe(InputType direction, int fingerId, double time);
  void DetectSwipe(int fingerId);
  bool SwipeDistanceCheckMet(int fingerId) const;
  bool IsVerticalSwipe(int fingerId) const;
  float VerticalMovementDistance(int fingerId) const;
  float HorizontalMovementDistance(int fingerId) const;

 private:
  // The keys and touches of a frame that has some. Out of line, so the frames without any pay
  // no register saves for it.
  __attribute__((noinline)) void ReadKeysAndTouches(const engine::Input& input);
  static bool ValidSlot(int fingerId);
  // When the stroke of finger f first lay past the swipe distance from its reference point
  // this frame, given that its latest point `at` does; `fallback` when none of the frame's
  // events shows it.
  double CrossingTime(const engine::Input& input, int f, engine::Vec2 at, double fallback) const;

  // Per slot: the time the next DetectSwipe of this frame stamps its swipe with.
  std::array<double, kSlots> swipeTime_{};
  // Per slot: the directions this stroke already gave (bit 1 << InputType), and whether the
  // touch began while this detector watched.
  std::array<uint8_t, kSlots> given_{};
  std::array<bool, kSlots> tracking_{};
  // Set by DetectSwipe for the SendSwipe it makes.
  bool continued_ = false;
};
