// The world's routines: the coroutines components start, each suspended on a wait counted on one
// time stream, resumed in the frame's routine step, and ended with their owner.
#pragma once

#include <array>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/Handle.h"
#include "engine/Routine.h"
#include "engine/Time.h"

namespace engine {

class Component;

class RoutineRunner {
 public:
  explicit RoutineRunner(const Time& time);
  ~RoutineRunner();
  RoutineRunner(const RoutineRunner&) = delete;
  RoutineRunner& operator=(const RoutineRunner&) = delete;

  // Runs `routine` at once up to its first wait. An owner that is not live starts nothing (one
  // warning) and gets an empty handle.
  RoutineHandle Start(Component* owner, Routine routine);
  // Ends one routine without its next step; a stale or empty handle does nothing. A routine may
  // stop itself or another while it runs: it ends at its next wait.
  void Stop(RoutineHandle handle);
  void StopAll(const Component* owner);
  // Routines started and not yet ended or stopped.
  size_t runningCount() const;
  // Frees every routine at once, unrun (the world's end).
  void Clear();

  // The frame's routine step: resumes each routine whose wait is over. A routine never resumes
  // in the frame it suspended in, so a zero wait, or one started during this very step, goes on
  // in the next frame's step.
  void Run() {
    // Inline: most frames no wait ends, and then this is two compares and no call.
    if (!dirty_ && time_.time + 1e-9 < soonest_[static_cast<size_t>(TimeStream::Scaled)] &&
        time_.realTime + 1e-9 < soonest_[static_cast<size_t>(TimeStream::Real)])
      return;
    RunDue();
  }

  // The suspend point of a routine records its wait here.
  void RecordWait(uint32_t slot, Wait wait);

 private:
  struct Slot {
    std::coroutine_handle<Routine::promise_type> handle;
    Handle<Component> owner;
    uint32_t id = 0;
    TimeStream stream = TimeStream::Scaled;
    double until = 0;         // on `stream`'s clock: the wait ends once it reaches this
    uint64_t yieldFrame = 0;  // frame of the suspension: never resumed in that same frame
    bool running = false;
    bool stopRequested = false;
  };
  void RunDue();
  void Finish(size_t slot);
  void Compact();

  const Time& time_;
  // Per time stream, no later than the end of every wait on it (infinity: none). Run's walk
  // finds it again and every recorded wait lowers it, so a frame in which no wait ends costs
  // two compares instead of a walk over every routine (a game scene keeps three or four
  // waiting at once, most of them for seconds).
  std::array<double, 2> soonest_{kNone, kNone};
  static constexpr double kNone = std::numeric_limits<double>::infinity();
  std::vector<Slot> slots_;
  uint32_t nextId_ = 1;
  bool dirty_ = false;
};

}  // namespace engine
