/*
 * Provides the memory for coroutine frames and passes each wait of a suspending routine to the
 * current world's scheduler. A freed frame goes on the free list of its size class, where the next
 * frame of that class finds it. The lists are shared by the whole process and take no lock, so
 * frames must be made and freed on one thread.
 */
#include "engine/Routine.h"

#include <array>
#include <new>
#include <vector>

#include "engine/World.h"

namespace engine {
namespace {
// Frames are recycled by size class (64-byte steps up to 4 KiB); bigger ones go to the heap.
constexpr std::size_t kStep = 64;
constexpr std::size_t kClasses = 64;
struct FreeBlock {
  FreeBlock* next;
};
std::array<FreeBlock*, kClasses>& FreeLists() {
  static std::array<FreeBlock*, kClasses> lists{};
  return lists;
}
// Rounds up: 64 bytes give class 1, 65 give class 2, a block of 128.
std::size_t ClassOf(std::size_t size) {
  return (size + kStep - 1) / kStep;
}
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
  const std::size_t c = ClassOf(size);
  if (c >= kClasses) return ::operator new(size);
  auto& lists = FreeLists();
  if (FreeBlock* b = lists[c]) {
    lists[c] = b->next;
    return b;
  }
  return ::operator new(c* kStep);
}

void Routine::promise_type::operator delete(void* p, std::size_t size) {
  const std::size_t c = ClassOf(size);
  if (c >= kClasses) {
    ::operator delete(p);
    return;
  }
  // The link is written into the freed block itself, so the lists need no memory of their own.
  auto* b = static_cast<FreeBlock*>(p);
  b->next = FreeLists()[c];
  FreeLists()[c] = b;
}

void Routine::promise_type::Awaiter::await_suspend(
    std::coroutine_handle<promise_type> h) const noexcept {
  World::Current().routines().RecordWait(h.promise().slot, wait);
}

}  // namespace engine
