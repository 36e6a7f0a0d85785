#pragma once

#include <array>

#include "engine/Handle.h"
#include "engine/Input.h"
#include "engine/Vec2.h"

namespace engine {

class World;
class UiControl;
class Canvas;

// Sits between the pointer producers (the desktop window, the autoplay player) and the world's
// Input, so that a press on a button never also counts as a game touch.
//
// A pointer that goes down over a UI control (UiHitTest::TopControlAt) belongs to that control
// until it lifts: none of its events reach Input. The control shows `pressed` while the pointer
// holds it and rests over it. A button or toggle acts on release, and only when the pointer
// lifts over the same control it went down on (sliding off a button and letting go cancels the
// click, as buttons do). A slider acts at once and follows the pointer while it drags, even
// outside its rectangle (the value clamps at the ends). A control that is not interactable
// still takes the pointer and does nothing: it shields the game below it.
//
// Every other pointer goes to Input unchanged, with the same finger index. Keys always go to
// Input.
//
// Points are screen pixels (y up, origin bottom left) on Camera::screenSize(), read at each
// event. Controls are held by handle: one destroyed while held (a scene load) simply ends the
// hold, and its release calls nothing.
class UiInputRouter {
 public:
  explicit UiInputRouter(World& world);

  void PointerDown(int finger, Vec2 pixels);
  void PointerMove(int finger, Vec2 pixels);
  void PointerUp(int finger, Vec2 pixels);
  // Ends a pointer without acting: a held control lets go without a click, a game finger is
  // cancelled in Input.
  void PointerCancel(int finger);
  // Cancels every pointer (the window lost focus).
  void CancelAll();
  void KeyPressed(Key key);

  // A mouse resting over the view with no button held: highlights the control under it.
  void Hover(Vec2 pixels);
  // The mouse left the view.
  void HoverEnd();

  // Whether `finger` is held by a UI control (its events do not reach Input).
  bool heldByUi(int finger) const;
  // The control `finger` holds, or nullptr.
  UiControl* heldControl(int finger) const;

 private:
  enum class Owner : unsigned char { None, Ui, Game };
  struct Pointer {
    Owner owner = Owner::None;
    Handle<UiControl> control;
    Handle<Canvas> canvas;
  };

  static bool ValidFinger(int finger);
  // Whether `pixels` lies over `p`'s control: the topmost control at that point is it.
  bool OverHeldControl(const Pointer& p, Vec2 pixels) const;
  // The point inside the held control's rectangle as fractions, unclamped.
  Vec2 WhereInControl(const Pointer& p, Vec2 pixels) const;
  void Drag(Pointer& p, Vec2 pixels);
  // Ends a UI hold; clears the pressed look unless another pointer still holds the control.
  void Release(int finger);
  bool HeldByOther(int finger, const UiControl* control) const;

  World& world_;
  std::array<Pointer, Input::kMaxTouches> pointers_{};
  Handle<UiControl> hovered_;
};

}  // namespace engine
