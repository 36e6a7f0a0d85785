#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "engine/TimeStream.h"

namespace engine {

class Component;

// What a suspended routine waits for: `seconds` more on one time stream's clock. A routine never
// resumes in the frame it suspended in, so a wait of 0 seconds lasts exactly one frame.
struct Wait {
  double seconds = 0;
  TimeStream stream = TimeStream::Scaled;
};

// co_await WaitSeconds{2.0f}: seconds of scaled time (they stand still while the game is frozen).
struct WaitSeconds {
  float seconds;
};
// co_await WaitRealSeconds{0.1f}: seconds of real time (they go on at time scale 0).
struct WaitRealSeconds {
  float seconds;
};
// co_await NextFrame{}: one frame, whatever its length or the time scale: 0 s of real time, which
// is over at the next frame's routine step (real time never runs backwards).
struct NextFrame {};

// A routine: a C++20 coroutine that belongs to one component. Write it as a member returning
// Routine and start it with Component::StartRoutine. It runs at once up to its first wait, then
// resumes in the routine step of the frame whose clock has reached the wait's end. It ends
// without its next step when its component's object is deactivated or the component is destroyed.
class Routine {
 public:
  struct promise_type {
    uint32_t slot = UINT32_MAX;  // index into the scheduler while it is running

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }

    // Coroutine frames come from a recycling pool so that starting routines during play
    // allocates nothing once the pool is warm.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    struct Awaiter {
      Wait wait;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<promise_type> h) const noexcept;
      void await_resume() const noexcept {}
    };
    Awaiter await_transform(Wait w) { return {w}; }
    Awaiter await_transform(WaitSeconds w) { return {{w.seconds, TimeStream::Scaled}}; }
    Awaiter await_transform(WaitRealSeconds w) { return {{w.seconds, TimeStream::Real}}; }
    Awaiter await_transform(NextFrame) { return {{0.0, TimeStream::Real}}; }
  };

  Routine() = default;
  explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = o.handle_;
      o.handle_ = nullptr;
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  // Hands the coroutine over to the scheduler.
  std::coroutine_handle<promise_type> Release() {
    auto h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  std::coroutine_handle<promise_type> handle_;
};

// Identifies one started routine; stopping an ended one does nothing.
struct RoutineHandle {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

}  // namespace engine
