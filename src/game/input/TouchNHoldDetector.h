#pragma once

#include <array>

#include "common/EventChannel.h"
#include "engine/Component.h"
#include "engine/Vec2.h"
#include "game/input/SwipeData.h"
#include "game/input/TouchData.h"

// Turns the frame's touches into taps and holds, per finger.
//
// It works after every frame (AfterFrame), so the swipe detector, which reads the same touches
// in the frame's every-frame pass, has already claimed a swiping finger through OnSwipe; a
// claimed finger gives neither a tap nor a hold, also in the frame it is lifted.
//
// Per touch, with f its finger index (the array slot):
//   1. f >= 5: a sixth finger. Switches the music's power-up on, then off, then on... once per
//      frame it is on the screen, logs "ERROR: Too many fingers!" and is otherwise ignored.
//   2. Began, or drifted more than movementThreshold (|dx| + |dy|, not the straight line) from
//      the reference point: restart the still period there (time 0, both points = the touch).
//   3. Still: add the frame's scaled delta (so a pause freezes it), then DetectHold.
//   4. Ended: DetectTap, then clear the slot.
//   5. Moved: remember the latest position. Step 2 compares the stored points, so a long
//      move is noticed in the frame after the one that carried it.
// Worked numbers at 60 fps with holdTime 1.0: a still finger holds in its 61st frame
// (61 x 1/60 = 1.0167 > 1.0); a finger lifted with exactly 1.0 s of still time taps.
//
// Every gesture carries fingerDownPosition[f]: the last Moved position or the last restart.
// Only touches that began while this detector watched count.
class TouchNHoldDetector : public engine::Component {
 public:
  static constexpr int kSlots = 5;

  // Seconds a finger must stay still to be a hold (strictly more than this).
  float holdTime = 1.0f;
  // Pixels of drift, |dx| + |dy| from the reference point, that still count as still.
  float movementThreshold = 40.0f;

  // Per slot: the finger's latest tracked position.
  std::array<engine::Vec2, kSlots> fingerDownPosition{};
  // Per slot: where the current still period began (the reference point).
  std::array<engine::Vec2, kSlots> fingerUpPosition{};
  // Per slot: seconds of scaled time still since the reference point was set.
  std::array<float, kSlots> currentHoldTime{};
  // Per slot: this touch became a hold or a swipe and gives nothing more.
  std::array<bool, kSlots> ignoreFinger{};

  // A finger became a hold (during the touch, at most once per touch).
  static EventChannel<const TouchData&> OnHold;
  // A touch ended as a tap.
  static EventChannel<const TouchData&> OnTap;
  // A frame with a sixth finger down: true switches the music's power-up effect on, false off
  // (the music controller listens: PlayPowerUp, StopPowerUp).
  static EventChannel<bool> OnPowerUpSwitch;

  void Started() override;
  void AfterFrame() override;
  void Destroyed() override;

  // OnSwipe of the swipe detector: drop this finger's touch.
  void SwipeDetector_OnSwipe(const SwipeData& data);

  void DetectHold(int fingerId);
  void DetectTap(int fingerId);
  bool CheckIfEnoughTime(int fingerId) const;
  bool CheckIfMovedTooMuch(int fingerId) const;

  // Which way the next sixth-finger frame switches the power-up (true: on).
  bool easterEggToggleState() const { return easterEggToggle; }

 private:
  static bool ValidSlot(int fingerId);
  void ClearSlot(int f);

  bool easterEggToggle = true;
  // Per slot: the time (input clock) DetectHold or DetectTap stamps its gesture with.
  std::array<double, kSlots> gestureTime_{};
  // Per slot: the touch began while this detector watched.
  std::array<bool, kSlots> tracking_{};
};
