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

void Input::Record(InputEventKind kind, int finger, Key key, Vec2 position, double time) {
  if (pendingEventCount_ >= kMaxEvents) return;
  pendingEvents_[static_cast<size_t>(pendingEventCount_++)] = {kind, finger, key, position, time};
}

void Input::PointerDown(int finger, Vec2 pixels, double time) {
  if (!ValidFinger(finger)) return;
  Finger& f = fingers_[static_cast<size_t>(finger)];
  if (f.down) {  // a down without an up: treat as a move
    PointerMove(finger, pixels, time);
    return;
  }
  f = Finger{};
  f.down = true;
  f.began = true;
  fingersIdle_ = false;
  f.position = f.downPosition = pixels;
  f.lastReported = pixels;
  f.time = f.downTime = time;
  f.fresh = true;
  Record(InputEventKind::Down, finger, Key::Count, pixels, time);
}

void Input::PointerMove(int finger, Vec2 pixels, double time) {
  if (!ValidFinger(finger)) return;
  Finger& f = fingers_[static_cast<size_t>(finger)];
  if (!f.down) return;
  if (f.position == pixels) return;
  f.moved = true;
  f.position = pixels;
  f.time = time;
  f.fresh = true;
  Record(InputEventKind::Move, finger, Key::Count, pixels, time);
}

void Input::PointerUp(int finger, Vec2 pixels, double time) {
  if (!ValidFinger(finger)) return;
  Finger& f = fingers_[static_cast<size_t>(finger)];
  if (!f.down) return;
  if (!(f.position == pixels)) f.moved = true;
  f.position = pixels;
  f.down = false;
  f.ended = true;
  f.time = time;
  f.fresh = true;
  Record(InputEventKind::Up, finger, Key::Count, pixels, time);
}

void Input::PointerCancel(int finger, double time) {
  if (!ValidFinger(finger)) return;
  Finger& f = fingers_[static_cast<size_t>(finger)];
  if (!f.down) return;
  f.down = false;
  f.ended = true;
  f.cancelled = true;
  f.time = time;
  f.fresh = true;
  Record(InputEventKind::Cancel, finger, Key::Count, f.position, time);
}

void Input::KeyPressed(Key key, double time) {
  if (key == Key::Count) return;
  const auto k = static_cast<size_t>(key);
  // The first press of a frame is the one a gesture goes by.
  if (!keysPending_[k]) keyTimesPending_[k] = time;
  keysPending_.set(k);
  Record(InputEventKind::Key, 0, key, {}, time);
}

void Input::Wheel(float notches) {
  // A single NaN or infinity would swamp the frame's other notches.
  if (std::isfinite(notches)) wheelPending_ += notches;
}

void Input::KeyNamed(std::string_view name) {
  // A refused name leaves an earlier name from the same frame in place.
  if (name.empty() || name.size() > kMaxKeyName) return;
  name.copy(keyNamePending_.data(), name.size());
  keyNamePendingLength_ = name.size();
}

void Input::TextTyped(std::string_view utf8) {
  // Text is taken whole or not at all, so no UTF-8 character is cut here. With 60 bytes pending, 4
  // more are refused but 3 still fit.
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
  pendingEventCount_ = eventCount_ = 0;
}

bool Input::anyFingerDown() const {
  for (const auto& f : fingers_)
    if (f.down) return true;
  return false;
}

void Input::GatherFrame(double now) {
  previousTime_ = frameTime_;
  frameTime_ = std::max(now, previousTime_);
  const double from = previousTime_, to = frameTime_;
  // Unstamped: the frame's time; outside (from, to]: pulled in, so times never run back.
  auto stamp = [from, to](double t) { return std::isnan(t) ? to : std::clamp(t, from, to); };
  eventCount_ = pendingEventCount_;
  for (int i = 0; i < eventCount_; ++i) {
    InputEvent& e = pendingEvents_[static_cast<size_t>(i)];
    e.time = stamp(e.time);
    events_[static_cast<size_t>(i)] = e;
  }
  pendingEventCount_ = 0;
  keysDown_ = keysPending_;
  if (keysDown_.any())
    for (size_t k = 0; k < keyTimes_.size(); ++k)
      if (keysDown_[k]) keyTimes_[k] = stamp(keyTimesPending_[k]);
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
    // Stamped once, by the gather that first sees the event.
    if (f.fresh) {
      f.fresh = false;
      f.time = stamp(f.time);
      if (f.began) f.downTime = stamp(f.downTime);
    }
    Touch& t = touches_[static_cast<size_t>(touchCount_++)];
    t.fingerId = i;
    t.time = f.time;
    t.downTime = f.downTime;
    t.position = f.position;
    t.deltaPosition = f.position - f.lastReported;
    if (f.began) {
      t.phase = TouchPhase::Began;
      t.deltaPosition = {};
      // Where it went down, when: a stroke that went down and moved within one frame shows
      // its move in the next frame, so it is still a stroke.
      t.position = f.downPosition;
      t.time = f.downTime;
      f.began = false;
      f.moved = !(f.position == f.downPosition);
      // A tap shorter than a frame still shows its release in the next frame.
      f.lastReported = f.downPosition;
      f.reported = true;
      continue;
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
