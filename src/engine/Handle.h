#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class Tracked;

// Process-wide table of live objects and components. A slot's generation goes up when its
// target dies, so every handle taken before then reads as empty afterwards, even when the slot
// is reused for a newer target.
class HandleTable {
 public:
  struct Slot {
    Tracked* target = nullptr;
    uint32_t generation = 1;
  };

  static uint32_t Acquire(Tracked* target, uint32_t& generation);
  static void Release(uint32_t index);
  static Tracked* Resolve(uint32_t index, uint32_t generation) {
    auto& s = Slots();
    if (index >= s.size()) return nullptr;
    const Slot& slot = s[index];
    return slot.generation == generation ? slot.target : nullptr;
  }
  static size_t LiveCount();
  // Only valid when nothing is alive: forgets every slot, as at a new process start.
  static void Reset();

 private:
  static std::vector<Slot>& Slots() { return slots_; }
  static std::vector<uint32_t>& FreeList() { return free_; }
  static inline std::vector<Slot> slots_;
  static inline std::vector<uint32_t> free_;
};

// Base of everything a handle can point at.
class Tracked {
 public:
  Tracked() { index_ = HandleTable::Acquire(this, generation_); }
  virtual ~Tracked() { HandleTable::Release(index_); }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;

  uint32_t handleIndex() const { return index_; }
  uint32_t handleGeneration() const { return generation_; }

 private:
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

// A weak reference to a scene object or component: tests false once the target is destroyed.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}  // NOLINT: reads like a null pointer
  Handle(const T* target) {  // NOLINT: implicit so a pointer can be stored as a handle
    if (target) {
      index_ = target->handleIndex();
      generation_ = target->handleGeneration();
    }
  }
  template <class U>
  Handle(const Handle<U>& other) : Handle(static_cast<T*>(other.get())) {}

  T* get() const {
    if (generation_ == 0) return nullptr;
    return static_cast<T*>(HandleTable::Resolve(index_, generation_));
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Handle& o) const {
    return index_ == o.index_ && generation_ == o.generation_;
  }
  bool operator==(const T* p) const { return get() == p; }
  void reset() { index_ = generation_ = 0; }
  // True when this handle was never set (as opposed to set and then destroyed).
  bool empty() const { return generation_ == 0; }

 private:
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

}  // namespace engine
