// Input events and the frame's touches.
//
// Every pointer and key event carries its own time. The shape a recorder (or a replay) reads is
// InputEvent: one plain struct per event, in arrival order,
//   { kind: Down | Move | Up | Cancel | Key,  finger (pointer events),  key (Key events),
//     position (screen pixels, y up),  time (seconds on the game's input clock) }
// where the input clock is Time::realTime's: the real seconds the world has run, so an event
// that arrived between two frames lies between their realTime values. Input::events() lists
// the events a frame gathered; a producer that cannot tell the time passes Input::kNow and the
// event takes the time of the frame that gathers it.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <string_view>

#include "engine/Vec2.h"

namespace engine {

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
  int fingerId = 0;
  TouchPhase phase = TouchPhase::Began;
  Vec2 position;       // screen pixels, x right, y up, origin bottom left
  Vec2 deltaPosition;  // since the previous frame
  // Input clock (see above): the latest event of this touch (its down for Began, its lift for
  // Ended and Cancelled, its last move for Moved), and when it went down.
  double time = 0;
  double downTime = 0;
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

enum class InputEventKind : uint8_t { Down, Move, Up, Cancel, Key };

// One producer event with its time on the game's input clock (the shape a replay records).
struct InputEvent {
  InputEventKind kind = InputEventKind::Down;
  int finger = 0;        // Down, Move, Up, Cancel
  Key key = Key::Count;  // Key
  Vec2 position;         // screen pixels (Down, Move, Up)
  double time = 0;       // seconds on the input clock
};

// The frame's touches and keys. Producers (the desktop front end, the autoplay player, tests)
// report pointer and key events as they happen; World::Frame turns them into this frame's
// touches at "gather input": a finger that went down is Began, one that moved is Moved, one
// that did neither is Stationary, one that lifted is Ended (and gone the frame after).
// A finger that goes down and up within one frame shows as Began this frame and Ended the next;
// one that goes down and moves within one frame shows as Began where it went down and Moved
// (or Ended) at its latest point the next, so a quick stroke is still a stroke.
class Input {
 public:
  static constexpr int kMaxTouches = 10;

  // "When the frame that gathers it begins": for producers that cannot stamp an event.
  static constexpr double kNow = std::numeric_limits<double>::quiet_NaN();
  // Events a frame keeps for events(); more in one frame still count for the touches and keys
  // but are left out of the list.
  static constexpr int kMaxEvents = 128;

  // --- producers (time: seconds on the input clock, or kNow). A time later than the frame
  // that gathers the event is taken as that frame's; one earlier than the frame before as
  // that frame's, so the times of a frame's events never run back.
  void PointerDown(int finger, Vec2 pixels, double time = kNow);
  void PointerMove(int finger, Vec2 pixels, double time = kNow);
  void PointerUp(int finger, Vec2 pixels, double time = kNow);
  void PointerCancel(int finger, double time = kNow);
  void KeyPressed(Key key, double time = kNow);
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
  // When the key went down this frame (its first press of the frame); the frame's time when
  // it did not.
  double GetKeyTime(Key key) const {
    return GetKeyDown(key) ? keyTimes_[static_cast<size_t>(key)] : frameTime_;
  }
  // This frame's events in arrival order (at most kMaxEvents), and the frame's time on the
  // input clock (World::Frame's realTime).
  int eventCount() const { return eventCount_; }
  const InputEvent& GetEvent(int i) const { return events_[static_cast<size_t>(i)]; }
  double frameTime() const { return frameTime_; }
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

  // World::Frame calls this first thing, with the frame's time on the input clock.
  void GatherFrame(double now = 0);

 private:
  struct Finger {
    bool down = false;   // currently held by the producer
    bool began = false;  // went down since the last gather
    bool moved = false;  // moved since the last gather
    bool ended = false;  // lifted since the last gather
    bool cancelled = false;
    bool reported = false;  // part of the last frame's touches
    Vec2 position;
    Vec2 downPosition;
    Vec2 lastReported;
    double time = 0;  // the latest event, as given until a gather stamps it
    double downTime = 0;
    bool fresh = false;  // an event since the last gather: its times are not stamped yet
  };
  // Appends to the pending events (dropped past kMaxEvents, the state still counts).
  void Record(InputEventKind kind, int finger, Key key, Vec2 position, double time);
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

  std::array<InputEvent, kMaxEvents> pendingEvents_{}, events_{};
  int pendingEventCount_ = 0, eventCount_ = 0;
  std::array<double, static_cast<size_t>(Key::Count)> keyTimesPending_{}, keyTimes_{};
  double frameTime_ = 0;     // the last gather's time
  double previousTime_ = 0;  // the gather before it
};

}  // namespace engine
