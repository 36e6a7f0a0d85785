#include "engine/Input.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

namespace engine {
namespace {
constexpr LogTopic kLog{"input"};

bool ValidFinger(int finger) {
  if (finger >= 0 && finger < Input::kMaxTouches) return true;
  kLog.Warning("finger index out of range, ignored");
  return false;
}
}  // namespace

void Input::PointerDown(int finger, Vec2 pixels) {
  if (!ValidFinger(finger)) return;
  Finger& f = fingers_[static_cast<size_t>(finger)];
  if (f.down) {  // a down without an up: treat as a move
    PointerMove(finger, pixels);
    return;
  }
  f = Finger{};
  f.down = true;
  f.began = true;
  fingersIdle_ = false;
  f.position = pixels;
  f.lastReported = pixels;
}

void Input::PointerMove(int finger, Vec2 pixels) {
  if (!ValidFinger(finger)) return;
  Finger& f = fingers_[static_cast<size_t>(finger)];
  if (!f.down) return;
  if (!(f.position == pixels)) f.moved = true;
  f.position = pixels;
}

void Input::PointerUp(int finger, Vec2 pixels) {
  if (!ValidFinger(finger)) return;
  Finger& f = fingers_[static_cast<size_t>(finger)];
  if (!f.down) return;
  if (!(f.position == pixels)) f.moved = true;
  f.position = pixels;
  f.down = false;
  f.ended = true;
}

void Input::PointerCancel(int finger) {
  if (!ValidFinger(finger)) return;
  Finger& f = fingers_[static_cast<size_t>(finger)];
  if (!f.down) return;
  f.down = false;
  f.ended = true;
  f.cancelled = true;
}

void Input::KeyPressed(Key key) {
  if (key == Key::Count) return;
  keysPending_.set(static_cast<size_t>(key));
}

void Input::Wheel(float notches) {
  if (std::isfinite(notches)) wheelPending_ += notches;
}

void Input::KeyNamed(std::string_view name) {
  if (name.empty() || name.size() > kMaxKeyName) return;
  name.copy(keyNamePending_.data(), name.size());
  keyNamePendingLength_ = name.size();
}

void Input::TextTyped(std::string_view utf8) {
  if (textPendingLength_ + utf8.size() > kMaxTypedText) return;
  utf8.copy(textPending_.data() + textPendingLength_, utf8.size());
  textPendingLength_ += utf8.size();
}

void Input::Clear() {
  keyNamePendingLength_ = keyNameLength_ = textPendingLength_ = textLength_ = 0;
  fingers_ = {};
  fingersIdle_ = true;
  wheelPending_ = wheel_ = 0.0f;
  touchCount_ = 0;
  keysPending_.reset();
  keysDown_.reset();
  focusLostPending_ = focusLost_ = false;
}

bool Input::anyFingerDown() const {
  for (const auto& f : fingers_)
    if (f.down) return true;
  return false;
}

void Input::GatherFrame() {
  keysDown_ = keysPending_;
  keysPending_.reset();
  // Only the bytes in use are read (through the lengths), so an empty name or text, nearly
  // every frame, copies nothing: 94 bytes a frame saved.
  keyNameLength_ = keyNamePendingLength_;
  if (keyNameLength_ > 0) {
    std::copy_n(keyNamePending_.begin(), keyNameLength_, keyName_.begin());
    keyNamePendingLength_ = 0;
  }
  textLength_ = textPendingLength_;
  if (textLength_ > 0) {
    std::copy_n(textPending_.begin(), textLength_, text_.begin());
    textPendingLength_ = 0;
  }
  wheel_ = wheelPending_;
  wheelPending_ = 0.0f;
  focusLost_ = focusLostPending_;
  focusLostPending_ = false;
  touchCount_ = 0;
  if (fingersIdle_) return;
  for (int i = 0; i < kMaxTouches; ++i) {
    Finger& f = fingers_[static_cast<size_t>(i)];
    if (!f.began && !f.down && !f.ended) {
      f.reported = false;
      continue;
    }
    Touch& t = touches_[static_cast<size_t>(touchCount_++)];
    t.fingerId = i;
    t.position = f.position;
    t.deltaPosition = f.position - f.lastReported;
    if (f.began) {
      t.phase = TouchPhase::Began;
      t.deltaPosition = {};
      f.began = false;
      // A tap shorter than a frame still shows its release in the next frame.
      f.moved = false;
    } else if (f.ended) {
      t.phase = f.cancelled ? TouchPhase::Cancelled : TouchPhase::Ended;
      f = Finger{};
      continue;
    } else if (f.moved) {
      t.phase = TouchPhase::Moved;
      f.moved = false;
    } else {
      t.phase = TouchPhase::Stationary;
    }
    f.lastReported = f.position;
    f.reported = true;
  }
  // No touch: every finger was idle and is now marked unreported.
  fingersIdle_ = touchCount_ == 0;
}

}  // namespace engine
