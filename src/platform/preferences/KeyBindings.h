#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/Input.h"

namespace platform {

// Which keyboard key sends each gesture. The game reads its gestures as the engine keys W, S,
// A, D (swipes) and K (tap, no lane check); a front end turns the player's physical keys into
// those through this table, so the game never knows that the player plays on I, K, J, L and
// Space. Key names are the front end's own ("W", "Space", "Left Shift"), compared without
// regard to case, so a hand-edited "w" is the W key.
//
// One key per gesture, and one gesture per key. The arrow keys are a second set that always
// works (Up swipes up, Left swipes left, ...) and so can be nobody's binding; the keys that run
// the screens (Escape and the back button, P, Return, Keypad Enter, F11, Backspace, Tab) cannot
// be bound either.
// Every key named here comes from one table, Keys(): the defaults, the second set, the
// reserved keys and what a press gives the game as itself.
class KeyBindings {
 public:
  enum class Gesture : uint8_t { SwipeUp, SwipeDown, SwipeLeft, SwipeRight, Tap };
  static constexpr int kCount = 5;
  static constexpr size_t kMaxNameLength = 31;
  static constexpr int8_t kNoGesture = -1;

  // One row of the key table: a key by the front end's name and what it is for.
  struct KeyRow {
    const char* name;                        // the front end's name: "Up", "Return", "W"
    engine::Key sends = engine::Key::Count;  // given to the game as itself (Count: nothing)
    bool reserved = false;                   // runs the screens or is an arrow: never a binding
    int8_t defaultOf = kNoGesture;           // the gesture bound to it out of the box
    int8_t secondOf = kNoGesture;            // the gesture it always sends (the arrows)
  };
  // The table, one row a key: W S A D K (the default gestures), the arrows, Escape, the back
  // button ("AC Back", sent as Escape), P, Return, Keypad Enter, F11, Backspace, Tab and Space.
  static std::span<const KeyRow> Keys();
  // The row of the key named `name` (compared as SameKey does), or nullptr.
  static const KeyRow* Find(std::string_view name);

  KeyBindings() { ResetToDefaults(); }

  static Gesture At(int index) { return static_cast<Gesture>(index); }
  // "swipeUp", "swipeDown", "swipeLeft", "swipeRight", "tap": the preferences file's keys.
  static const char* JsonName(Gesture g);
  // "Swipe up", ..., "Tap": for the screen.
  static const char* Label(Gesture g);
  // "W", "S", "A", "D", "K".
  static const char* DefaultKey(Gesture g);
  // The arrow of the second set, or "" (the tap has none).
  static const char* SecondKey(Gesture g);
  // The engine key the game reads for the gesture: W, S, A, D, K.
  static engine::Key GameKey(Gesture g);

  const std::string& key(Gesture g) const { return keys_[static_cast<size_t>(g)]; }

  // "" when `name` may be bound to `g`, else why not, as the screen shows it: "A already
  // swipes left", "Up belongs to the arrow keys", "Escape is for the menus". Binding a gesture
  // to the key it already has is fine.
  std::string Problem(Gesture g, std::string_view name) const;
  // Binds when Problem is empty; returns whether it did.
  bool Bind(Gesture g, std::string_view name);
  // Binds without the checks (the preferences reader checks the whole table itself).
  void SetUnchecked(Gesture g, std::string_view name) {
    keys_[static_cast<size_t>(g)] = std::string(name);
  }
  void ResetToDefaults();

  // The gestures a press of `name` sends, by its binding and by the second set: none, or one
  // (W: swipe up; Up: swipe up). Allocates nothing.
  struct Sent {
    std::array<Gesture, 2> gestures{};
    int count = 0;
  };
  Sent GesturesOf(std::string_view name) const;

  static bool SameKey(std::string_view a, std::string_view b);
  // The screens' own keys and the arrows: never a binding.
  static bool Reserved(std::string_view name);

  bool operator==(const KeyBindings& other) const = default;

 private:
  std::array<std::string, kCount> keys_;
};

}  // namespace platform
