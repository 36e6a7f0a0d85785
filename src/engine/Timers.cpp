// The world's timers (see Timers.h): adding, cancelling by name and the frame's timer step.
#include "engine/Timers.h"

#include <algorithm>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"

namespace engine {

Timers::Timers(const Time& time) : time_(time) {
  timers_.reserve(32);
}

void Timers::Add(Component* owner, std::string_view name, float delay, float period,
                 std::function<void()> op, TimeStream stream) {
  if (timers_.size() >= kMaxTimers && !running_) Sweep();
  if (timers_.size() >= kMaxTimers) {
    if (!refusedOnce_) {
      refusedOnce_ = true;
      Log::Error("Timers: " + std::to_string(kMaxTimers) + " timers wait already; the timer \"" +
                 std::string(name) + "\" of \"" + (owner ? owner->object().name() : "") +
                 "\" is not added (a timer started again and again is never cancelled)");
    }
    return;
  }
  timers_.push_back(
      Timer{owner, std::string(name), Now(time_, stream) + delay, period, std::move(op), stream});
  double& soonest = soonest_[static_cast<size_t>(stream)];
  soonest = std::min(soonest, timers_.back().due);
}

void Timers::Cancel(const Component* owner, std::string_view name) {
  for (auto& t : timers_)
    if (!t.cancelled && t.owner.get() == owner && t.name == name) {
      t.cancelled = true;
      dirty_ = true;
    }
}

void Timers::CancelAll(const Component* owner) {
  for (auto& t : timers_)
    if (!t.cancelled && t.owner.get() == owner) {
      t.cancelled = true;
      dirty_ = true;
    }
}

bool Timers::Has(const Component* owner, std::string_view name) const {
  for (const auto& t : timers_)
    if (!t.cancelled && t.owner.get() == owner && t.name == name) return true;
  return false;
}

void Timers::Sweep() {
  timers_.erase(std::remove_if(
                    timers_.begin(), timers_.end(),
                    [](const Timer& t) { return t.cancelled || !t.owner || t.owner->destroyed(); }),
                timers_.end());
  dirty_ = false;
}

void Timers::RunDue() {
  const bool nothingDue = time_.time + 1e-9 < soonest_[static_cast<size_t>(TimeStream::Scaled)] &&
                          time_.realTime + 1e-9 < soonest_[static_cast<size_t>(TimeStream::Real)];
  if (nothingDue && !dirty_) return;
  // Found again below: the timers left waiting, and those Add()ed by the operations.
  if (!nothingDue) soonest_ = {kNone, kNone};
  // Timers added by an operation lie past `n`: they wait for the next step.
  const size_t n = nothingDue ? 0 : timers_.size();
  running_ = true;
  for (size_t i = 0; i < n && i < timers_.size(); ++i) {
    const double now = Now(time_, timers_[i].stream);
    // Re-read by index each time: an operation may add timers and move the vector.
    while (!timers_[i].cancelled && timers_[i].due <= now + 1e-9) {
      if (!timers_[i].owner || timers_[i].owner->destroyed()) {
        timers_[i].cancelled = true;
        dirty_ = true;
        break;
      }
      if (timers_[i].period > 0) {
        timers_[i].due += timers_[i].period;
      } else {
        timers_[i].cancelled = true;
        dirty_ = true;
      }
      // Run a moved-out copy so that growth of timers_ cannot move the running callable.
      std::function<void()> op = std::move(timers_[i].op);
      op();
      if (!timers_[i].cancelled) timers_[i].op = std::move(op);
    }
    if (!timers_[i].cancelled) {
      double& soonest = soonest_[static_cast<size_t>(timers_[i].stream)];
      soonest = std::min(soonest, timers_[i].due);
    }
  }
  running_ = false;
  if (dirty_) {
    timers_.erase(
        std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.cancelled; }),
        timers_.end());
    dirty_ = false;
  }
}

}  // namespace engine
