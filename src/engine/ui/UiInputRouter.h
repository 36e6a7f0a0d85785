#pragma once

#include <array>
#include <string_view>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Input.h"
#include "engine/Vec2.h"
#include "engine/ui/RouterEvent.h"

namespace engine {

class World;
class UiControl;
class Canvas;

// A window onto content taller than itself (the shop's list), on the object that is the window;
// its controls are under it. The router scrolls it: a wheel turned over it or over any control
// under it, and a press on one of its buttons that turns into a drag (see UiInputRouter).
class ScrollArea : public Component {
 public:
  // Moves the content by `canvasPixels`, positive further down the content (the content slides
  // up), clamped at both ends by the area.
  virtual void ScrollBy(float canvasPixels) = 0;
  // Whether there is anything to scroll: an area whose content fits lets a wobbly press click.
  virtual bool Scrolls() const = 0;
  // Canvas pixels per wheel notch.
  float wheelStep = 150.0f;
};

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
// Drag-scroll: a press on a button or toggle under a ScrollArea that can scroll is a click only
// while it stays within kDragThreshold screen pixels of where it went down. Once it goes further
// it becomes a drag of the area: the control lets go without a click, and from then on the
// pointer's vertical movement scrolls the area one to one in canvas pixels (counted from the
// press, so the entry stays under the finger: at the reference size a finger that went down at
// screen y 900 and is now at 960 has slid the content 60 canvas pixels up, ScrollBy(60) in all).
// Sliders keep their own drag.
//
// Every other pointer goes to Input unchanged, with the same finger index. Keys always go to
// Input. A wheel over a control under a ScrollArea scrolls that area (wheelStep per notch, up
// towards the top); over another control it is swallowed; over no control it goes to Input.
//
// Points are screen pixels (y up, origin bottom left) on Camera::screenSize(), read at each
// event. Controls are held by handle: one destroyed while held (a scene load) simply ends the
// hold, and its release calls nothing.
class UiInputRouter {
 public:
  explicit UiInputRouter(World& world);

  // `time`: the event's time on the input clock (Input::kNow when the producer cannot tell),
  // handed on to Input with the events that reach the game.
  void PointerDown(int finger, Vec2 pixels, double time = Input::kNow);
  void PointerMove(int finger, Vec2 pixels, double time = Input::kNow);
  void PointerUp(int finger, Vec2 pixels, double time = Input::kNow);
  // Ends a pointer without acting: a held control lets go without a click, a game finger is
  // cancelled in Input.
  void PointerCancel(int finger, double time = Input::kNow);
  // Cancels every pointer (the window lost focus).
  void CancelAll(double time = Input::kNow);
  void KeyPressed(Key key, double time = Input::kNow);
  // A mouse wheel turned by `notches` (positive away from the player) with the mouse at `pixels`.
  void Wheel(Vec2 pixels, float notches);
  // What goes straight to Input (Input::FocusLost, KeyNamed, TextTyped), through here so that
  // a tap sees every event of the front end.
  void FocusLost();
  void KeyNamed(std::string_view name);
  void TextTyped(std::string_view utf8);
  // Any of the above, as a value (a replay playing back); Screen sets Camera::SetScreenSize.
  void Apply(const RouterEvent& event);
  // Sees (and may hold back) every event from now on; nullptr for none. Not owned.
  void SetTap(RouterTap* tap) { tap_ = tap; }

  // How far, in screen pixels, a press under a ScrollArea may wander and still click.
  static constexpr float kDragThreshold = 12.0f;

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
    Handle<ScrollArea> area;  // the scroll area the held control lies in, if it scrolls
    Vec2 downAt;              // where the press went down (screen pixels)
    Vec2 scrolledTo;          // where the drag last scrolled to, once it is one
    bool scrolling = false;   // the press became a drag of `area`
  };

  // The ScrollArea on `control`'s object or its nearest ancestor with one, or nullptr.
  static ScrollArea* AreaOf(const UiControl* control);
  // Scrolls `p`'s area by the pointer's vertical movement since `p.scrolledTo`.
  void DragScroll(Pointer& p, Vec2 pixels);

  static bool ValidFinger(int finger);
  // Whether `pixels` lies over `p`'s control: the topmost control at that point is it.
  bool OverHeldControl(const Pointer& p, Vec2 pixels) const;
  // The point inside the held control's rectangle as fractions, unclamped.
  Vec2 WhereInControl(const Pointer& p, Vec2 pixels) const;
  void Drag(int finger, Vec2 pixels);
  // Ends a UI hold; clears the pressed look unless another pointer still holds the control.
  void Release(int finger);
  bool HeldByOther(int finger, const UiControl* control) const;

  bool Let(const RouterEvent& e) { return !tap_ || tap_->Pass(e); }

  World& world_;
  RouterTap* tap_ = nullptr;
  std::array<Pointer, Input::kMaxTouches> pointers_{};
  Handle<UiControl> hovered_;
};

}  // namespace engine
