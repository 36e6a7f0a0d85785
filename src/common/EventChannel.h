#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/ProcessState.h"
#include "engine/Component.h"
#include "engine/Handle.h"

// A static multicast list of callbacks of one signature.
//
//   static EventChannel<ObjectType, InputGrade> OnHit;
//   CleaningArea::OnHit.Subscribe(this, &GameManager::CleaningArea_OnHit);
//   CleaningArea::OnHit.Raise(ObjectType::TRASH, InputGrade::GREAT);
//
// - Subscribe appends; the same (object, method) pair may be added twice and is then called twice.
// - Unsubscribe removes the first matching (object, method) pair; removing a pair that is not
//   there does nothing.
// - Raise calls the subscribers in subscription order over the list as it stood when the raise
//   began: a subscriber added during a raise is first called by the next raise. A subscriber
//   removed during a raise is not called after its removal, not even later in the same raise (the
//   UI's events keep the same rule). Either way a handler may unsubscribe itself or others safely.
// - A subscriber that is a component whose object was destroyed is skipped, never called, even if
//   it forgot to unsubscribe.
// - Raising allocates nothing: removals during a raise only mark entries, and the list is
//   compacted when the outermost raise ends.
// - Connect subscribes for a scope: the Connection it returns unsubscribes when it is destroyed
//   or reset (ignoring it would end the subscription at once, so it may not be dropped).
//
//   EventChannel<int>::Connection c = OnValue.Connect(this, &Listener::OnValue);
template <class... Args>
class EventChannel {
 public:
  EventChannel() {
    ProcessState::Register([this] { Clear(); });
    entries_.reserve(8);
  }
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;

  template <class T>
  void Subscribe(T* object, void (T::*method)(Args...)) {
    if (!object) return;
    Entry e;
    e.object = object;
    e.thunk = &MemberThunk<T>;
    static_assert(sizeof(method) <= sizeof(e.method), "member pointer too large");
    std::memcpy(e.method, &method, sizeof(method));
    if constexpr (std::is_base_of_v<engine::Component, T>) {
      e.owner = static_cast<const engine::Component*>(object);
      e.isComponent = true;
    }
    entries_.push_back(e);
  }

  // Subscribed until it is destroyed or reset; movable, not copyable.
  class [[nodiscard]] Connection {
   public:
    Connection() = default;
    Connection(Connection&& other) noexcept : undo_(std::move(other.undo_)) { other.undo_ = {}; }
    Connection& operator=(Connection&& other) noexcept {
      if (this != &other) {
        reset();
        undo_ = std::move(other.undo_);
        other.undo_ = {};
      }
      return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { reset(); }

    void reset() {
      if (undo_) std::exchange(undo_, {})();
    }
    bool connected() const { return static_cast<bool>(undo_); }

   private:
    friend class EventChannel;
    explicit Connection(std::function<void()> undo) : undo_(std::move(undo)) {}
    std::function<void()> undo_;
  };

  template <class T>
  [[nodiscard]] Connection Connect(T* object, void (T::*method)(Args...)) {
    if (!object) return {};
    Subscribe(object, method);
    return Connection([this, object, method] { Unsubscribe(object, method); });
  }

  void Subscribe(void (*function)(Args...)) {
    if (!function) return;
    Entry e;
    e.function = function;
    e.thunk = &FunctionThunk;
    entries_.push_back(e);
  }

  template <class T>
  void Unsubscribe(T* object, void (T::*method)(Args...)) {
    unsigned char key[sizeof(Entry::method)] = {};
    std::memcpy(key, &method, sizeof(method));
    RemoveFirst([&](const Entry& e) {
      return e.object == object && e.thunk == &MemberThunk<T> &&
             std::memcmp(e.method, key, sizeof(key)) == 0;
    });
  }

  void Unsubscribe(void (*function)(Args...)) {
    RemoveFirst([&](const Entry& e) { return e.function == function && e.object == nullptr; });
  }

  void Raise(Args... args) {
    const size_t n = entries_.size();
    ++depth_;
    for (size_t i = 0; i < n; ++i) {
      const Entry& e = entries_[i];
      if (e.removedAt != 0) continue;  // removed, before this raise or during it
      if (e.isComponent) {
        const engine::Component* c = e.owner.get();
        if (!c || c->destroyed()) continue;
      }
      // Copy: a handler may subscribe and grow the vector while we are inside it.
      const Entry call = e;
      call.thunk(call, args...);
    }
    if (--depth_ == 0 && dirty_) Compact();
  }

  // Live subscribers (removed and destroyed ones not counted).
  size_t Count() const {
    size_t count = 0;
    for (const auto& e : entries_) {
      if (e.removedAt != 0) continue;
      if (e.isComponent && (!e.owner || e.owner->destroyed())) continue;
      ++count;
    }
    return count;
  }

  template <class T>
  bool IsSubscribed(T* object, void (T::*method)(Args...)) const {
    unsigned char key[sizeof(Entry::method)] = {};
    std::memcpy(key, &method, sizeof(method));
    for (const auto& e : entries_)
      if (e.removedAt == 0 && e.object == object && e.thunk == &MemberThunk<T> &&
          std::memcmp(e.method, key, sizeof(key)) == 0)
        return true;
    return false;
  }

  // Forgets every subscriber, as at a new process start.
  void Clear() {
    entries_.clear();
    dirty_ = false;
  }

 private:
  struct Entry;
  using Thunk = void (*)(const Entry&, Args...);
  struct Entry {
    void* object = nullptr;
    void (*function)(Args...) = nullptr;
    Thunk thunk = nullptr;
    alignas(void*) unsigned char method[2 * sizeof(void*)] = {};
    engine::Handle<const engine::Component> owner;
    bool isComponent = false;
    uint64_t removedAt = 0;  // version at which it was removed; 0 while subscribed
  };

  template <class T>
  static void MemberThunk(const Entry& e, Args... args) {
    void (T::*method)(Args...);
    std::memcpy(&method, e.method, sizeof(method));
    (static_cast<T*>(e.object)->*method)(args...);
  }
  static void FunctionThunk(const Entry& e, Args... args) { e.function(args...); }

  template <class Pred>
  void RemoveFirst(Pred pred) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      if (e.removedAt != 0 || !pred(e)) continue;
      if (depth_ == 0) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        e.removedAt = ++version_;
        dirty_ = true;
      }
      return;
    }
  }

  void Compact() {
    size_t w = 0;
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].removedAt == 0) entries_[w++] = entries_[i];
    entries_.resize(w);
    dirty_ = false;
  }

  std::vector<Entry> entries_;
  uint64_t version_ = 0;
  int depth_ = 0;
  bool dirty_ = false;
};
