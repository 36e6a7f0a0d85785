#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

#include "engine/Vec2.h"

namespace engine {

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
  int fingerId = 0;
  TouchPhase phase = TouchPhase::Began;
  Vec2 position;       // screen pixels, x right, y up, origin bottom left
  Vec2 deltaPosition;  // since the previous frame
};

// The keys the game and its screens read. W S A D K are the gestures (a front end may send
// them for other physical keys: the player's bindings); the arrows, Enter, Escape and Backspace
// also move through the menus.
enum class Key : uint8_t {
  W,
  A,
  S,
  D,
  K,
  P,
  Escape,
  Space,
  Enter,
  F11,
  Up,
  Down,
  Left,
  Right,
  Backspace,
  Count
};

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
  // A mouse wheel turned by `notches` (positive: away from the player, "up"; trackpads give
  // fractions) over no scrolling UI. The notches of one frame add up: two 1-notch events before
  // a gather read as wheelDelta() == 2 in that frame.
  void Wheel(float notches);
  // The physical key pressed, as the front end names it ("W", "Space", "Left Shift"), whether
  // or not it is one of Key's: a key-binding screen asks which key the player pressed. The
  // last one of a frame wins. Names longer than kMaxKeyName bytes are not kept.
  void KeyNamed(std::string_view name);
  // Text the player typed (UTF-8), for a text entry; what does not fit in kMaxTypedText bytes
  // a frame is dropped.
  void TextTyped(std::string_view utf8);
  // Drops every finger and pending key (focus lost, scene reset).
  void Clear();
  // The application lost the player's attention (the window lost focus, was hidden or
  // minimised): seen by the game as focusLost() in the next frame.
  void FocusLost() { focusLostPending_ = true; }

  // --- consumers (valid during a frame)
  int touchCount() const { return touchCount_; }
  const Touch& GetTouch(int i) const { return touches_[static_cast<size_t>(i)]; }
  bool GetKeyDown(Key key) const { return keysDown_[static_cast<size_t>(key)]; }
  // Any of Key's went down this frame: lets a consumer that only reacts to keys skip its checks.
  bool anyKeyDown() const { return keysDown_.any(); }
  // The physical key pressed this frame ("" when none), and the text typed this frame.
  std::string_view keyNameDown() const { return {keyName_.data(), keyNameLength_}; }
  std::string_view textTyped() const { return {text_.data(), textLength_}; }
  // The wheel's notches since the previous frame, 0 when it did not turn.
  float wheelDelta() const { return wheel_; }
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
  // No finger is down or has news, and none was reported last frame: a gather has nothing to
  // do with them until the next PointerDown (the only way out of that state).
  bool fingersIdle_ = true;
  std::bitset<static_cast<size_t>(Key::Count)> keysPending_;
  std::bitset<static_cast<size_t>(Key::Count)> keysDown_;
  bool focusLostPending_ = false;
  bool focusLost_ = false;

 public:
  static constexpr size_t kMaxKeyName = 31;
  static constexpr size_t kMaxTypedText = 63;

 private:
  std::array<char, kMaxKeyName> keyNamePending_{}, keyName_{};
  size_t keyNamePendingLength_ = 0, keyNameLength_ = 0;
  std::array<char, kMaxTypedText> textPending_{}, text_{};
  size_t textPendingLength_ = 0, textLength_ = 0;
  float wheelPending_ = 0.0f;
  float wheel_ = 0.0f;
};

}  // namespace engine
