#pragma once

#include <string>
#include <vector>

#include "engine/Vec2.h"
#include "game/input/SwipeDetector.h"
#include "game/input/TouchNHoldDetector.h"
#include "support/EngineFixture.h"

// The two real detectors on one object, fed through the engine's input, with every tap, hold
// and swipe they raise recorded in order. Frames are 0.125 s (exact in binary), so still times
// add up exactly: a finger held k frames (its Began and Ended frames included) has k / 8 s.
class GestureFixture : public EngineFixture {
 protected:
  static constexpr double kTick = 0.125;

  struct Gesture {
    std::string kind;  // "tap", "hold" or the swipe's direction ("SWIPE_UP"...)
    int finger = 0;
    engine::Vec2 at;    // TouchData.Position, or SwipeData.StartPosition
    engine::Vec2 from;  // SwipeData.EndPosition
    uint64_t frame = 0;
  };

  SwipeDetector* swipes = nullptr;
  TouchNHoldDetector* touches = nullptr;

  void SetUp() override;

  // One frame of kTick.
  void Tick(int frames = 1) { Step(frames, kTick); }
  uint64_t frame() { return time().frameCount; }

  // Finger 0 kept still at `at`, lifted so that it was on the screen `frames` frames (its Began
  // and Ended frames included): its still time at release is frames / 8 s.
  void StillTouch(int frames, engine::Vec2 at);
  // Finger 0 down at `from`, then `steps` frames each moving it by `delta`, then lifted there.
  void Stroke(engine::Vec2 from, engine::Vec2 delta, int steps);

  static std::vector<Gesture>& Seen();
  static std::vector<std::string> Kinds();
  static void ClearSeen() { Seen().clear(); }

 private:
  static void OnTap(const TouchData& d);
  static void OnHold(const TouchData& d);
  static void OnSwipe(const SwipeData& d);
};
