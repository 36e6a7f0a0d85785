#include "app/desktop/DesktopInput.h"

#include <string_view>

#include "engine/World.h"
#include "engine/ui/UiInputRouter.h"
#include "platform/preferences/KeyBindings.h"
#include "platform/preferences/Preferences.h"

namespace desktop {
namespace {
// SDL_TOUCH_MOUSEID and SDL_MOUSE_TOUCHID spelt without their C casts.
constexpr Uint32 kTouchMouseId = 0xFFFFFFFFu;
constexpr SDL_TouchID kMouseTouchId = -1;

engine::Vec2 Point(float x, float y) {
  return {x, y};
}
}  // namespace

DesktopInput::DesktopInput(engine::World& world, engine::UiInputRouter& router)
    : world_(world), router_(router) {}

int DesktopInput::LowestFree() const {
  for (int i = 0; i < engine::Input::kMaxTouches; ++i)
    if (!slots_[static_cast<size_t>(i)].used) return i;
  return -1;
}

int DesktopInput::FingerIndexOf(SDL_TouchID touch, SDL_FingerID finger) const {
  for (int i = 0; i < engine::Input::kMaxTouches; ++i) {
    const Slot& s = slots_[static_cast<size_t>(i)];
    if (s.used && !s.mouse && s.touch == touch && s.finger == finger) return i;
  }
  return -1;
}

void DesktopInput::ReleaseAll(double time) {
  slots_ = {};
  mouseFinger_ = -1;
  router_.CancelAll(time);
}

DesktopInput::Action DesktopInput::Handle(const SDL_Event& e, const Letterbox& box, double time) {
  switch (e.type) {
    case SDL_QUIT:
      world_.Quit();
      return Action::Quit;

    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          world_.Quit();
          return Action::Quit;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
          ReleaseAll(time);
          // The game pauses a running run: a player who looks away never comes back to a
          // lost one.
          router_.FocusLost();
          return Action::None;
        case SDL_WINDOWEVENT_LEAVE:
          if (mouseFinger_ < 0) router_.HoverEnd();
          return Action::None;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          return Action::LayoutChanged;
        default:
          return Action::None;
      }

    case SDL_KEYDOWN: {
      if (e.key.repeat) return Action::None;
      // SDL's name of the key ("W", "Space"; static storage): what a binding screen records
      // and what the bindings are written in.
      const char* name = SDL_GetKeyName(e.key.keysym.sym);
      const std::string_view keyName = name ? std::string_view(name) : std::string_view{};
      router_.KeyNamed(keyName);
      // The gestures: the player's binding of this key, and the arrows as a second set.
      const platform::KeyBindings::Sent sent =
          platform::Preferences::Current().values().keys.GesturesOf(keyName);
      for (int i = 0; i < sent.count; ++i)
        router_.KeyPressed(platform::KeyBindings::GameKey(sent.gestures[static_cast<size_t>(i)]),
                           time);
      // The key as itself (Escape, Enter, the arrows, ...), by the one key table.
      const platform::KeyBindings::KeyRow* row = platform::KeyBindings::Find(keyName);
      if (!row || row->sends == engine::Key::Count) return Action::None;
      router_.KeyPressed(row->sends, time);
      return row->sends == engine::Key::F11 ? Action::ToggleFullscreen : Action::None;
    }
    case SDL_TEXTINPUT:
      router_.TextTyped(e.text.text);
      break;

    case SDL_MOUSEBUTTONDOWN: {
      if (e.button.which == kTouchMouseId || e.button.button != SDL_BUTTON_LEFT) break;
      if (mouseFinger_ >= 0) break;  // already down (an event was lost): keep the finger
      engine::Vec2 p;
      if (!box.WindowToScreen(Point(static_cast<float>(e.button.x), static_cast<float>(e.button.y)),
                              p))
        break;  // on a bar
      const int index = LowestFree();
      if (index < 0) break;
      slots_[static_cast<size_t>(index)] = {true, true, 0, 0};
      mouseFinger_ = index;
      router_.HoverEnd();
      router_.PointerDown(index, p, time);
      break;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == kTouchMouseId) break;
      const engine::Vec2 w{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
      if (mouseFinger_ >= 0) {
        router_.PointerMove(mouseFinger_, box.WindowToScreenClamped(w), time);
      } else {
        engine::Vec2 p;
        if (box.WindowToScreen(w, p))
          router_.Hover(p);
        else
          router_.HoverEnd();
      }
      break;
    }
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == kTouchMouseId || e.button.button != SDL_BUTTON_LEFT) break;
      if (mouseFinger_ < 0) break;
      const engine::Vec2 w{static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
      const engine::Vec2 p = box.WindowToScreenClamped(w);
      router_.PointerUp(mouseFinger_, p, time);
      slots_[static_cast<size_t>(mouseFinger_)] = {};
      mouseFinger_ = -1;
      router_.Hover(p);
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == kTouchMouseId) break;
      // Where the mouse is as the wheel turns (SDL 2.26 tells it with the event); a wheel over a
      // bar is not over the game.
      engine::Vec2 p;
      if (!box.WindowToScreen(
              Point(static_cast<float>(e.wheel.mouseX), static_cast<float>(e.wheel.mouseY)), p))
        break;
      // preciseY keeps a trackpad's fractions; "natural" scrolling reports flipped values.
      const float notches =
          e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY;
      router_.Wheel(p, notches);
      break;
    }

    case SDL_FINGERDOWN: {
      if (e.tfinger.touchId == kMouseTouchId) break;  // a click told again as a touch
      const engine::Vec2 w = box.NormalizedToWindow({e.tfinger.x, e.tfinger.y});
      if (const int held = FingerIndexOf(e.tfinger.touchId, e.tfinger.fingerId); held >= 0) {
        router_.PointerMove(held, box.WindowToScreenClamped(w), time);  // a lost lift
        break;
      }
      engine::Vec2 p;
      if (!box.WindowToScreen(w, p)) break;
      const int index = LowestFree();
      if (index < 0) break;
      slots_[static_cast<size_t>(index)] = {true, false, e.tfinger.touchId, e.tfinger.fingerId};
      router_.PointerDown(index, p, time);
      break;
    }
    case SDL_FINGERMOTION: {
      if (e.tfinger.touchId == kMouseTouchId) break;
      const int index = FingerIndexOf(e.tfinger.touchId, e.tfinger.fingerId);
      if (index < 0) break;
      router_.PointerMove(
          index, box.WindowToScreenClamped(box.NormalizedToWindow({e.tfinger.x, e.tfinger.y})),
          time);
      break;
    }
    case SDL_FINGERUP: {
      if (e.tfinger.touchId == kMouseTouchId) break;
      const int index = FingerIndexOf(e.tfinger.touchId, e.tfinger.fingerId);
      if (index < 0) break;
      router_.PointerUp(
          index, box.WindowToScreenClamped(box.NormalizedToWindow({e.tfinger.x, e.tfinger.y})),
          time);
      slots_[static_cast<size_t>(index)] = {};
      break;
    }
    default:
      break;  // unknown types (SDL's own, e.g. 0x7f00) are not ours
  }
  return Action::None;
}

}  // namespace desktop
