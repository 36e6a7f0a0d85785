// The world's routines (see RoutineRunner.h): starting, stopping and the frame's routine step.
#include "engine/RoutineRunner.h"

#include "engine/Component.h"
#include "engine/Log.h"

namespace engine {

namespace {
constexpr LogTopic kLog{"engine"};
}  // namespace

RoutineRunner::RoutineRunner(const Time& time) : time_(time) {
  slots_.reserve(64);
}

RoutineRunner::~RoutineRunner() {
  Clear();
}

void RoutineRunner::Clear() {
  for (auto& r : slots_)
    if (r.handle) r.handle.destroy();
  slots_.clear();
  soonest_ = {kNone, kNone};
  dirty_ = false;
}

// Takes over the frame, so each path must store or destroy it. The slot index goes into the
// promise before the first resume, because a wait reached in that run calls RecordWait with it.
// The returned id may belong to a routine that has already ended; Stop then finds no frame for it.
RoutineHandle RoutineRunner::Start(Component* owner, Routine routine) {
  auto h = routine.Release();
  if (!h) return {};
  if (!owner || !owner->isLive()) {
    kLog.Warning("StartRoutine on an inactive component: the routine was not started");
    h.destroy();
    return {};
  }
  const uint32_t id = nextId_++;
  const auto slot = static_cast<uint32_t>(slots_.size());
  slots_.push_back(Slot{h, owner, id});
  h.promise().slot = slot;
  // While this is set, Stop and StopAll only leave a request: destroying a coroutine that is not
  // suspended is undefined.
  slots_[slot].running = true;
  h.resume();
  Finish(slot);
  return RoutineHandle{id};
}

// After a resume: frees the frame when the routine ended or was stopped while it ran.
void RoutineRunner::Finish(size_t slot) {
  // Looked up by index after the resume, since the routine may have started others and made slots_
  // reallocate.
  Slot& r = slots_[slot];
  r.running = false;
  if (r.handle && (r.handle.done() || r.stopRequested)) {
    r.handle.destroy();
    r.handle = nullptr;
    dirty_ = true;
  }
}

void RoutineRunner::RecordWait(uint32_t slot, Wait wait) {
  Slot& r = slots_[slot];
  r.stream = wait.stream;
  r.until = Now(time_, wait.stream) + wait.seconds;
  r.yieldFrame = time_.frameCount;
  double& soonest = soonest_[static_cast<size_t>(wait.stream)];
  if (r.until < soonest) soonest = r.until;
}

void RoutineRunner::RunDue() {
  // No wait ends this frame: the walk below would resume nothing.
  if (time_.time + 1e-9 < soonest_[static_cast<size_t>(TimeStream::Scaled)] &&
      time_.realTime + 1e-9 < soonest_[static_cast<size_t>(TimeStream::Real)]) {
    if (dirty_) Compact();
    return;
  }
  // The walk finds the soonest ends again: the waits it leaves here, and those recorded by the
  // routines it resumes (RecordWait).
  soonest_ = {kNone, kNone};
  // Routines started during this walk are appended and reached by it: the frame gate holds them.
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& r = slots_[i];
    if (!r.handle || r.running) continue;
    if (r.yieldFrame >= time_.frameCount || Now(time_, r.stream) + 1e-9 < r.until) {
      double& soonest = soonest_[static_cast<size_t>(r.stream)];
      if (r.until < soonest) soonest = r.until;
      continue;
    }
    r.running = true;
    auto h = r.handle;
    h.resume();
    Finish(i);
  }
  if (dirty_) Compact();
}

// Closes the gaps in order, so routines keep resuming in the order they were started. A moved
// frame must learn its new index: with slots A, empty, C, C goes from 2 to 1 and its next wait is
// recorded there. Run calls this only after its loop, when no index is in use.
void RoutineRunner::Compact() {
  size_t w = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i].handle) continue;
    if (w != i) {
      slots_[w] = slots_[i];
      slots_[w].handle.promise().slot = static_cast<uint32_t>(w);
    }
    ++w;
  }
  slots_.resize(w);
  dirty_ = false;
}

void RoutineRunner::Stop(RoutineHandle handle) {
  if (!handle) return;
  for (auto& r : slots_) {
    if (r.id != handle.id || !r.handle) continue;
    if (r.running) {
      r.stopRequested = true;
    } else {
      r.handle.destroy();
      r.handle = nullptr;
      dirty_ = true;
    }
    return;
  }
}

void RoutineRunner::StopAll(const Component* owner) {
  for (auto& r : slots_) {
    if (!r.handle || r.owner.get() != owner) continue;
    if (r.running) {
      r.stopRequested = true;
    } else {
      r.handle.destroy();
      r.handle = nullptr;
      dirty_ = true;
    }
  }
}

size_t RoutineRunner::runningCount() const {
  size_t n = 0;
  // A routine asked to stop while running still has its frame but no longer counts.
  for (const auto& r : slots_)
    if (r.handle && !r.stopRequested) ++n;
  return n;
}

}  // namespace engine
