/*
 * Routes pointer, wheel, hover and key events either to the UI or to the world's Input. Each event
 * method first asks the tap through Let and stops if it is held back. A down picks the finger's
 * owner by hit test and stores it in pointers_, and later moves, ups and cancels read that slot
 * instead of choosing again. UI moves go through Drag, which updates a slider, the pressed look or
 * a scroll. Release must end each UI hold, because a slot that keeps its owner turns the next down
 * into a move.
 */
#include "engine/ui/UiInputRouter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiControl.h"
#include "engine/ui/UiHitTest.h"

namespace engine {

namespace {
constexpr LogTopic kLog{"ui"};
}  // namespace

// Only a reference is kept, so the world must outlive the router.
UiInputRouter::UiInputRouter(World& world) : world_(world) {}

// Guards the indexing of pointers_ in the four per-finger event methods. They call it after Let,
// so a tap also sees events whose finger is then ignored.
bool UiInputRouter::ValidFinger(int finger) {
  if (finger >= 0 && finger < Input::kMaxTouches) return true;
  kLog.Warning("finger index out of range (0 to 9), ignored");
  return false;
}

void UiInputRouter::PointerDown(int finger, Vec2 pixels, double time) {
  if (!Let(RouterEvent::Of(RouterEvent::Type::Down, finger, pixels, time))) return;
  if (!ValidFinger(finger)) return;
  Pointer& p = pointers_[static_cast<size_t>(finger)];
  // The first owner keeps the finger: a repeated down must not hand a held pointer to another
  // control or to the game halfway through.
  if (p.owner != Owner::None) {  // a down without an up: the producer lost an event
    PointerMove(finger, pixels, time);
    return;
  }
  const UiHitTest::Hit hit = UiHitTest::TopControlAt(world_, pixels);
  if (!hit) {
    p.owner = Owner::Game;
    world_.input().PointerDown(finger, pixels, time);
    return;
  }
  p.owner = Owner::Ui;
  p.control = hit.control;
  p.canvas = hit.canvas;
  p.downAt = pixels;
  // Set even when the control is not interactable; Press makes that check itself.
  hit.control->pressed = true;
  // A slider takes its value from the press at once; a button waits for the release.
  if (dynamic_cast<Slider*>(hit.control)) {
    hit.control->Press(hit.where);
  } else if (ScrollArea* area = AreaOf(hit.control); area && area->Scrolls()) {
    // Stored only when the area can scroll at the moment of the press. Drag takes an empty area to
    // mean that this press can never become a scroll.
    p.area = area;
  }
}

void UiInputRouter::PointerMove(int finger, Vec2 pixels, double time) {
  if (!Let(RouterEvent::Of(RouterEvent::Type::Move, finger, pixels, time))) return;
  if (!ValidFinger(finger)) return;
  Pointer& p = pointers_[static_cast<size_t>(finger)];
  if (p.owner == Owner::Ui) {
    Drag(finger, pixels);
    return;
  }
  // Reached by fingers the game owns and also by those nobody owns, such as a move without a down.
  world_.input().PointerMove(finger, pixels, time);
}

void UiInputRouter::PointerUp(int finger, Vec2 pixels, double time) {
  if (!Let(RouterEvent::Of(RouterEvent::Type::Up, finger, pixels, time))) return;
  if (!ValidFinger(finger)) return;
  Pointer& p = pointers_[static_cast<size_t>(finger)];
  if (p.owner != Owner::Ui) {
    // The slot is freed before Input hears of the up, so the next down is hit-tested afresh.
    p = Pointer{};
    world_.input().PointerUp(finger, pixels, time);
    return;
  }
  UiControl* control = p.control.get();
  // Tested before the control, so a scroll finishes even if the entry it began on has been
  // destroyed.
  if (p.scrolling) {
    DragScroll(p, pixels);  // the last bit of the drag; never a click
  } else if (control && !control->destroyed()) {
    if (dynamic_cast<Slider*>(control)) {
      Drag(finger, pixels);  // the value where it was let go
    } else if (OverHeldControl(p, pixels)) {
      const Vec2 where = WhereInControl(p, pixels);
      control->Press({std::clamp(where.x, 0.0f, 1.0f), std::clamp(where.y, 0.0f, 1.0f)});
    }
  }
  // Press may have destroyed the control, so Release looks it up again through the handle instead
  // of taking the local pointer.
  Release(finger);
}

void UiInputRouter::PointerCancel(int finger, double time) {
  if (!Let(RouterEvent::Of(RouterEvent::Type::Cancel, finger, {}, time))) return;
  if (!ValidFinger(finger)) return;
  Pointer& p = pointers_[static_cast<size_t>(finger)];
  if (p.owner == Owner::Ui) {
    Release(finger);
    return;
  }
  p = Pointer{};
  world_.input().PointerCancel(finger, time);
}

void UiInputRouter::CancelAll(double time) {
  if (!Let(RouterEvent::Of(RouterEvent::Type::CancelAll, 0, {}, time))) return;
  // One event: the cancels it makes are not seen again one by one.
  RouterTap* const tap = std::exchange(tap_, nullptr);
  // Runs over every slot, held or not: UI holds are released and all other fingers are cancelled
  // in Input.
  for (int i = 0; i < Input::kMaxTouches; ++i) PointerCancel(i, time);
  HoverEnd();
  // Put back only after HoverEnd, which would otherwise report an event of its own to the tap.
  tap_ = tap;
}

void UiInputRouter::KeyPressed(Key key, double time) {
  RouterEvent e = RouterEvent::Of(RouterEvent::Type::Key, 0, {}, time);
  e.key = key;
  if (!Let(e)) return;
  world_.input().KeyPressed(key, time);
}

void UiInputRouter::FocusLost() {
  if (!Let(RouterEvent::Of(RouterEvent::Type::FocusLost))) return;
  world_.input().FocusLost();
}

void UiInputRouter::KeyNamed(std::string_view name) {
  RouterEvent e = RouterEvent::Of(RouterEvent::Type::KeyName);
  e.text = name;
  if (!Let(e)) return;
  world_.input().KeyNamed(name);
}

void UiInputRouter::TextTyped(std::string_view utf8) {
  RouterEvent e = RouterEvent::Of(RouterEvent::Type::Text);
  e.text = utf8;
  if (!Let(e)) return;
  world_.input().TextTyped(utf8);
}

// Goes through the public methods, so a replayed event passes the tap and the finger checks just
// like a live one. Screen has no method of its own and therefore asks Let here.
void UiInputRouter::Apply(const RouterEvent& e) {
  switch (e.type) {
    case RouterEvent::Type::Down:
      return PointerDown(e.finger, e.pixels, e.time);
    case RouterEvent::Type::Move:
      return PointerMove(e.finger, e.pixels, e.time);
    case RouterEvent::Type::Up:
      return PointerUp(e.finger, e.pixels, e.time);
    case RouterEvent::Type::Cancel:
      return PointerCancel(e.finger, e.time);
    case RouterEvent::Type::CancelAll:
      return CancelAll(e.time);
    case RouterEvent::Type::Key:
      return KeyPressed(e.key, e.time);
    case RouterEvent::Type::Wheel:
      return Wheel(e.pixels, e.notches);
    case RouterEvent::Type::Hover:
      return Hover(e.pixels);
    case RouterEvent::Type::HoverEnd:
      return HoverEnd();
    case RouterEvent::Type::FocusLost:
      return FocusLost();
    case RouterEvent::Type::KeyName:
      return KeyNamed(e.text);
    case RouterEvent::Type::Text:
      return TextTyped(e.text);
    case RouterEvent::Type::Screen:
      if (Let(e)) Camera::SetScreenSize(e.pixels.x, e.pixels.y);
      return;
    case RouterEvent::Type::Count:
      return;
  }
}

// With the default wheelStep of 150, one notch up becomes ScrollBy(-150) and two notches down
// become ScrollBy(300). Over a control without a scrollable area the turn is dropped and does not
// reach the game.
void UiInputRouter::Wheel(Vec2 pixels, float notches) {
  RouterEvent e = RouterEvent::Of(RouterEvent::Type::Wheel, 0, pixels);
  e.notches = notches;
  if (!Let(e)) return;
  // A NaN or infinite turn would otherwise be passed on to the area's scroll position or to Input.
  if (!std::isfinite(notches) || notches == 0.0f) return;
  const UiHitTest::Hit hit = UiHitTest::TopControlAt(world_, pixels);
  if (!hit) {
    world_.input().Wheel(notches);
    return;
  }
  // Up (away from the player) goes back towards the top of the content.
  if (ScrollArea* area = AreaOf(hit.control); area && area->Scrolls())
    area->ScrollBy(-notches * area->wheelStep);
}

void UiInputRouter::Hover(Vec2 pixels) {
  if (!Let(RouterEvent::Of(RouterEvent::Type::Hover, 0, pixels))) return;
  UiControl* now = UiHitTest::TopControlAt(world_, pixels).control;
  UiControl* before = hovered_.get();
  // Covers both resting on the same control and moving over empty space, where both pointers are
  // null.
  if (before == now) return;
  if (before && !before->destroyed()) before->highlighted = false;
  if (now) now->highlighted = true;
  // May store null, which means that nothing is highlighted. The old control was cleared first, so
  // the router leaves at most one highlighted.
  hovered_ = now;
}

void UiInputRouter::HoverEnd() {
  if (!Let(RouterEvent::Of(RouterEvent::Type::HoverEnd))) return;
  if (UiControl* before = hovered_.get(); before && !before->destroyed())
    before->highlighted = false;
  hovered_.reset();
}

bool UiInputRouter::heldByUi(int finger) const {
  return finger >= 0 && finger < Input::kMaxTouches &&
         pointers_[static_cast<size_t>(finger)].owner == Owner::Ui;
}

UiControl* UiInputRouter::heldControl(int finger) const {
  if (!heldByUi(finger)) return nullptr;
  UiControl* c = pointers_[static_cast<size_t>(finger)].control.get();
  return c && !c->destroyed() ? c : nullptr;
}

// Uses the full hit test rather than the rectangle alone, so a control that has been covered by
// another, or disabled while held, no longer counts and a release there does not click.
bool UiInputRouter::OverHeldControl(const Pointer& p, Vec2 pixels) const {
  const UiControl* control = p.control.get();
  return control && UiHitTest::TopControlAt(world_, pixels).control == control;
}

// Divides the offset from the rectangle's lower left corner by its size: with x 100 and width 200,
// a point at 150 gives 0.25 and one at 80 gives -0.1. Callers clamp before pressing. A zero-sized
// side, or a missing canvas or RectTransform, gives the middle, 0.5.
Vec2 UiInputRouter::WhereInControl(const Pointer& p, Vec2 pixels) const {
  const UiControl* control = p.control.get();
  const Canvas* canvas = p.canvas.get();
  if (!control || !canvas) return {0.5f, 0.5f};
  const auto* rt = control->object().GetComponent<RectTransform>();
  if (!rt) return {0.5f, 0.5f};
  const Vec2 screen = Camera::screenSize();
  const Rect r = rt->CanvasRect(canvas->CanvasSize(screen));
  const Vec2 c = canvas->ScreenToCanvas(pixels, screen);
  return {r.width > 0 ? (c.x - r.x) / r.width : 0.5f, r.height > 0 ? (c.y - r.y) / r.height : 0.5f};
}

// A disabled area is passed over and the search continues outwards, so an enabled one further up
// can still be found.
ScrollArea* UiInputRouter::AreaOf(const UiControl* control) {
  for (const SceneObject* o = &control->object(); o; o = o->parent())
    if (auto* area = o->GetComponent<ScrollArea>(); area && area->enabled()) return area;
  return nullptr;
}

void UiInputRouter::DragScroll(Pointer& p, Vec2 pixels) {
  ScrollArea* area = p.area.get();
  const Canvas* canvas = p.canvas.get();
  if (!area || area->destroyed() || !canvas) return;
  // Canvas pixels, so the content follows the finger at any window size.
  const Vec2 screen = Camera::screenSize();
  // Both points are converted with the same canvas and screen size, and only their difference
  // counts. A finger moving up gives a positive dy, which moves further down the content.
  const float dy =
      canvas->ScreenToCanvas(pixels, screen).y - canvas->ScreenToCanvas(p.scrolledTo, screen).y;
  // Advances even when the area is already clamped at an end, so turning the finger back scrolls
  // at once instead of first making up the overshoot.
  p.scrolledTo = pixels;
  if (dy != 0.0f) area->ScrollBy(dy);
}

void UiInputRouter::Drag(int finger, Vec2 pixels) {
  Pointer& p = pointers_[static_cast<size_t>(finger)];
  UiControl* control = p.control.get();
  if (p.scrolling) {
    DragScroll(p, pixels);
    return;
  }
  // Distance counts in any direction: 5 px across and 12 px up is 13 px, which is over 12 and
  // starts a drag, while exactly 12 px is still a click.
  if (p.area && (pixels - p.downAt).Length() > kDragThreshold) {
    // From here on a drag of the list: the entry lets go without a click.
    p.scrolling = true;
    // Starting at the press point makes the first scroll include the distance spent on reaching
    // the threshold, so the content does not lag behind the finger.
    p.scrolledTo = p.downAt;
    if (control && !control->destroyed() && !HeldByOther(finger, control)) control->pressed = false;
    DragScroll(p, pixels);
    return;
  }
  if (!control || control->destroyed()) return;
  // Returns before the pressed look is updated below, so a slider stays pressed while the finger
  // is outside its rectangle.
  if (dynamic_cast<Slider*>(control)) {
    // Dragging past either end pins the value there: 20 px left of a slider still reads min.
    const Vec2 where = WhereInControl(p, pixels);
    control->Press({std::clamp(where.x, 0.0f, 1.0f), std::clamp(where.y, 0.0f, 1.0f)});
    return;
  }
  // Follows the finger both ways: sliding off clears the look and sliding back restores it,
  // matching what a release would do at that point.
  control->pressed = OverHeldControl(p, pixels);
}

// Several fingers can hold one control. A finger that has slid off still counts until it lifts or
// is cancelled.
bool UiInputRouter::HeldByOther(int finger, const UiControl* control) const {
  for (int i = 0; i < Input::kMaxTouches; ++i) {
    if (i == finger) continue;
    const Pointer& q = pointers_[static_cast<size_t>(i)];
    if (q.owner == Owner::Ui && q.control.get() == control) return true;
  }
  return false;
}

void UiInputRouter::Release(int finger) {
  Pointer& p = pointers_[static_cast<size_t>(finger)];
  UiControl* control = p.control.get();
  if (control && !control->destroyed() && !HeldByOther(finger, control)) control->pressed = false;
  // Clears the owner, handles and scroll state together, so nothing from this hold leaks into the
  // finger's next press.
  p = Pointer{};
}

}  // namespace engine
