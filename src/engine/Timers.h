// The world's timers: named operations that a component runs after a delay and then at a period,
// each counted on its own time stream, cancelled by name and ended with their owner.
#pragma once

#include <array>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Handle.h"
#include "engine/Time.h"
#include "engine/TimeStream.h"

namespace engine {

class Component;

class Timers {
 public:
  explicit Timers(const Time& time);
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  // At most this many timers wait at once. Past it, timers whose owner is gone are dropped first
  // (a destroyed owner's timer otherwise waits until it is due, however far off); a timer that
  // still finds no room is not added, and the first such refusal is one error line naming it.
  // The game keeps a few dozen; only a runaway (a timer started every frame, never cancelled)
  // meets the bound.
  static constexpr size_t kMaxTimers = 1024;

  // Calls `op` once `delay` seconds of `stream` have passed, then every `period` seconds
  // (period <= 0: once). Several timers may share a name.
  void Add(Component* owner, std::string_view name, float delay, float period,
           std::function<void()> op, TimeStream stream);
  // Cancels every timer of `owner` under `name`; safe inside one of their own calls.
  void Cancel(const Component* owner, std::string_view name);
  void CancelAll(const Component* owner);
  bool Has(const Component* owner, std::string_view name) const;
  // Timers waiting (cancelled ones not yet swept out counted too).
  size_t size() const { return timers_.size(); }

  // The frame's timer step. A due timer runs as many times as its period fits into the time that
  // passed (a 0.21 s frame calls a 0.05 s timer 4 times); a timer added by an operation waits for
  // the next step, and so does its first call. A timer whose owner is gone is dropped unrun.
  void Run() {
    // Here, inline, so that a frame with nothing due (29 in 30 with a once-a-beat spawn timer)
    // costs the two compares and no call.
    if (!dirty_ && time_.time + 1e-9 < soonest_[static_cast<size_t>(TimeStream::Scaled)] &&
        time_.realTime + 1e-9 < soonest_[static_cast<size_t>(TimeStream::Real)])
      return;
    RunDue();
  }

 private:
  struct Timer {
    Handle<Component> owner;
    std::string name;
    double due;  // on `stream`'s clock
    double period;
    std::function<void()> op;
    TimeStream stream;
    bool cancelled = false;
  };

  void RunDue();
  // Drops cancelled timers and those whose owner is gone (not during a timer step).
  void Sweep();

  const Time& time_;
  // Per time stream, no later than the due time of every timer on it (infinity: none). Run
  // finds it again and Add lowers it, so the 29 frames of 30 in which a once-a-beat spawn timer
  // is not due cost two compares.
  static constexpr double kNone = std::numeric_limits<double>::infinity();
  std::array<double, 2> soonest_{kNone, kNone};
  std::vector<Timer> timers_;
  bool dirty_ = false;
  bool running_ = false;  // inside RunDue: the list is walked by index, so nothing is erased
  bool refusedOnce_ = false;
};

}  // namespace engine
