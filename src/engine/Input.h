#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "engine/Vec2.h"

namespace engine {

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
  int fingerId = 0;
  TouchPhase phase = TouchPhase::Began;
  Vec2 position;       // screen pixels, x right, y up, origin bottom left
  Vec2 deltaPosition;  // since the previous frame
};

enum class Key : uint8_t { W, A, S, D, K, P, Escape, Space, Enter, F11, Count };

// The frame's touches and keys. Producers (the desktop front end, the autoplay player, tests)
// report pointer and key events as they happen; World::Frame turns them into this frame's
// touches at "gather input": a finger that went down is Began, one that moved is Moved, one
// that did neither is Stationary, one that lifted is Ended (and gone the frame after).
// A finger that goes down and up within one frame shows as Began this frame and Ended the next.
class Input {
 public:
  static constexpr int kMaxTouches = 10;

  // --- producers
  void PointerDown(int finger, Vec2 pixels);
  void PointerMove(int finger, Vec2 pixels);
  void PointerUp(int finger, Vec2 pixels);
  void PointerCancel(int finger);
  void KeyPressed(Key key);
  // Drops every finger and pending key (focus lost, scene reset).
  void Clear();
  // The application lost the player's attention (the window lost focus, was hidden or
  // minimised): seen by the game as focusLost() in the next frame.
  void FocusLost() { focusLostPending_ = true; }

  // --- consumers (valid during a frame)
  int touchCount() const { return touchCount_; }
  const Touch& GetTouch(int i) const { return touches_[static_cast<size_t>(i)]; }
  bool GetKeyDown(Key key) const { return keysDown_[static_cast<size_t>(key)]; }
  bool anyFingerDown() const;
  // The application lost focus since the previous frame.
  bool focusLost() const { return focusLost_; }

  // World::Frame calls this first thing.
  void GatherFrame();

 private:
  struct Finger {
    bool down = false;   // currently held by the producer
    bool began = false;  // went down since the last gather
    bool moved = false;  // moved since the last gather
    bool ended = false;  // lifted since the last gather
    bool cancelled = false;
    bool reported = false;  // part of the last frame's touches
    Vec2 position;
    Vec2 lastReported;
  };
  std::array<Finger, kMaxTouches> fingers_{};
  std::array<Touch, kMaxTouches> touches_{};
  int touchCount_ = 0;
  std::bitset<static_cast<size_t>(Key::Count)> keysPending_;
  std::bitset<static_cast<size_t>(Key::Count)> keysDown_;
  bool focusLostPending_ = false;
  bool focusLost_ = false;
};

}  // namespace engine
