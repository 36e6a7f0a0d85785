#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

#include "app/desktop/Letterbox.h"
#include "engine/Input.h"

namespace engine {
class World;
class UiInputRouter;
}  // namespace engine

namespace desktop {

// SDL's events to the game, through the UI router (a press on a control never reaches the
// game's Input).
//
// Fingers. The left mouse button is finger 0. A touch-screen finger takes the lowest finger
// index not in use as it comes down and keeps it until it lifts: SDL's finger ids are
// arbitrary numbers, not indexes. (Should the mouse go down while a touch holds 0, it takes
// the lowest free index too.) An eleventh finger is ignored.
//
// One press, one finger. A touch screen reports each touch twice, as a finger and as a mouse
// event with which == SDL_TOUCH_MOUSEID: the mouse copy is dropped. With
// SDL_MOUSE_TOUCH_EVENTS=1 a real click also comes as a finger with touchId
// SDL_MOUSE_TOUCHID (-1): that copy is dropped too.
//
// Places. Window points become game screen pixels through the letterbox (y up, origin at the
// view's bottom left). A press on a bar is ignored; a finger that drags onto a bar keeps
// reporting, pinned to the view's edge.
//
// The mouse wheel goes to the router with the mouse's place (it scrolls the list under it), in
// notches, positive away from the player whatever the system's scroll direction.
//
// Keys, each press once (auto-repeat is not a press), by the one key table
// (platform::KeyBindings::Keys(), looked up by SDL's key name): the gesture keys by the player's
// bindings (Preferences: W, S, A, D, K out of the box) with the arrows as a second set of
// swipes; P, Escape, Space, Enter (either Enter key), F11, the arrows and Backspace as
// themselves (the arrows also move through the menus). Every press also gives the game the
// key's name (Input::KeyNamed: a binding screen learns which key it was) and typed text goes
// to Input::TextTyped. Losing the window's focus cancels every finger and tells the
// game (Input::FocusLost), which pauses a running run. Closing the
// window or SDL_QUIT (also Ctrl+C) asks the world to quit.
class DesktopInput {
 public:
  DesktopInput(engine::World& world, engine::UiInputRouter& router);

  enum class Action : uint8_t { None, ToggleFullscreen, LayoutChanged, Quit };
  // Handles one event; what the window should do about it. `box` maps window points; `time`
  // is when the event arrived, on the game's input clock (engine/Input.h; kNow: the frame that
  // gathers it), and goes with every pointer and key event it gives the game.
  Action Handle(const SDL_Event& event, const Letterbox& box, double time = engine::Input::kNow);

  // The finger index a touch-screen finger holds, or -1.
  int FingerIndexOf(SDL_TouchID touch, SDL_FingerID finger) const;

 private:
  struct Slot {
    bool used = false;
    bool mouse = false;
    SDL_TouchID touch = 0;
    SDL_FingerID finger = 0;
  };
  int LowestFree() const;
  void ReleaseAll(double time);

  engine::World& world_;
  engine::UiInputRouter& router_;
  std::array<Slot, engine::Input::kMaxTouches> slots_{};
  int mouseFinger_ = -1;
};

}  // namespace desktop
