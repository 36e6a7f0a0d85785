#pragma once

#include <cstdint>
#include <string_view>

#include "engine/Input.h"
#include "engine/Vec2.h"

namespace engine {

// One thing a front end hands the UI router (UiInputRouter), as a value: what a replay records
// and plays back. Which fields mean something depends on the type:
//
//   Down, Move, Up   finger, pixels          Cancel   finger
//   Key              key                     Wheel    pixels, notches
//   Hover            pixels                  KeyName, Text   text (valid during the call only)
//   Screen           pixels: the screen's new size (Camera::SetScreenSize)
//   CancelAll, HoverEnd, FocusLost           nothing else
//
// The numbers are part of the replay format: a new type goes at the end.
struct RouterEvent {
  enum class Type : uint8_t {
    Down,
    Move,
    Up,
    Cancel,
    CancelAll,
    Key,
    Wheel,
    Hover,
    HoverEnd,
    FocusLost,
    KeyName,
    Text,
    Screen,
    Count
  };
  Type type = Type::Down;
  int finger = 0;
  Vec2 pixels;
  Key key = Key::Count;
  float notches = 0.0f;
  std::string_view text;
  // Down, Move, Up, Cancel, CancelAll, Key: the event's time on the input clock, or Input::kNow.
  double time = Input::kNow;

  static RouterEvent Of(Type type, int finger = 0, Vec2 pixels = {}, double time = Input::kNow) {
    RouterEvent e;
    e.type = type;
    e.finger = finger;
    e.pixels = pixels;
    e.time = time;
    return e;
  }
};

// Sees each event the router is handed, before the router acts on it, and may hold it back:
// a replay's recorder keeps every event and lets it through; a window playing a replay back
// holds back the live mouse and keys, so that only the replay's events reach the game.
class RouterTap {
 public:
  virtual ~RouterTap() = default;
  // False: the router drops the event.
  virtual bool Pass(const RouterEvent& event) = 0;
};

}  // namespace engine
