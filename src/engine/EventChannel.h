#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"

namespace engine {

namespace detail {
// What a connection knows of its channel: cleared when the channel goes, so a connection that
// outlives it (a screen's, kept past its button) ends as nothing.
struct LinkCell {
  void* channel = nullptr;
  void (*disconnect)(void* channel, uint64_t id) = nullptr;
  bool (*has)(const void* channel, uint64_t id) = nullptr;
};
// A callable that is not a member pointer: with an owner, any such is a closure, stored as a
// copy; without one, a function (or a lambda that captures nothing) is kept as a function.
template <class F, class... Args>
constexpr bool kIsCallable =
    std::is_invocable_v<std::decay_t<F>&, Args...> && !std::is_member_pointer_v<std::decay_t<F>>;
template <class F, class... Args>
constexpr bool kIsClosure =
    kIsCallable<F, Args...> && !std::is_convertible_v<std::decay_t<F>, void (*)(Args...)>;
}  // namespace detail

// A subscription for a scope: it unsubscribes when it is destroyed or reset, once. Movable, not
// copyable; ignoring the one Connect returns would end the subscription at once, so it may not
// be dropped.
class [[nodiscard]] Connection {
 public:
  Connection() = default;
  Connection(Connection&& other) noexcept
      : cell_(std::move(other.cell_)), id_(std::exchange(other.id_, 0)) {}
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      reset();
      cell_ = std::move(other.cell_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { reset(); }

  void reset() {
    if (cell_ && cell_->channel) cell_->disconnect(cell_->channel, id_);
    cell_.reset();
    id_ = 0;
  }
  // True while its subscriber is still in the channel (not removed by other means either).
  bool connected() const { return cell_ && cell_->channel && cell_->has(cell_->channel, id_); }

 private:
  template <class... Args>
  friend class EventChannel;
  Connection(std::shared_ptr<detail::LinkCell> cell, uint64_t id)
      : cell_(std::move(cell)), id_(id) {}
  std::shared_ptr<detail::LinkCell> cell_;
  uint64_t id_ = 0;
};

// The one multicast list of callbacks of one signature: the game's event channels (static, see
// common/EventChannel.h) and every UI control's event (UiEvent) are this.
//
//   channel.Subscribe(this, &GameManager::CleaningArea_OnHit);   a component's method
//   channel.Subscribe(&CountHits);                               a function
//   button->onClick.Subscribe(menu, [menu] { ... });             a closure that ends with `menu`
//   Connection c = channel.Connect(this, &Listener::OnValue);    any of these, for a scope
//   channel.Raise(ObjectType::TRASH, InputGrade::GREAT);
//
// - Subscribe appends; the same (object, method) pair may be added twice and is then called twice.
// - Unsubscribe removes the first matching (object, method) pair, or function; removing one that
//   is not there does nothing. A closure goes with its Connection or with Clear.
// - Raise calls the subscribers in subscription order over the list as it stood when the raise
//   began: a subscriber added during a raise is first called by the next raise. A subscriber
//   removed during a raise (by Unsubscribe, a Connection or Clear) is not called after its
//   removal, not even later in the same raise, so a handler may remove itself or others safely.
// - A subscriber bound to a component (its method, or a closure given an owner) is skipped,
//   never called, once that component is destroyed, even if nobody unsubscribed it.
// - Raising allocates nothing: removals during a raise only mark entries, and the list is
//   compacted when the outermost raise ends. Subscribing a closure allocates its copy.
template <class... Args>
class EventChannel {
 public:
  using Function = std::function<void(Args...)>;
  using Connection = engine::Connection;

  EventChannel() = default;
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;
  ~EventChannel() {
    if (cell_) cell_->channel = nullptr;
  }

  template <class T>
  void Subscribe(T* object, void (T::*method)(Args...)) {
    Add(object, method);
  }
  void Subscribe(void (*function)(Args...)) { Add(function); }
  // A closure that lives as long as the channel (or until Clear).
  template <class F, class = std::enable_if_t<detail::kIsClosure<F, Args...>>>
  void Subscribe(F&& fn) {
    Add(nullptr, Function(std::forward<F>(fn)));
  }
  // A closure that stops once `owner` is destroyed.
  template <class F, class = std::enable_if_t<detail::kIsCallable<F, Args...>>>
  void Subscribe(const Component* owner, F&& fn) {
    Add(owner, Function(std::forward<F>(fn)));
  }

  // As Subscribe, until the returned Connection goes.
  template <class T>
  [[nodiscard]] Connection Connect(T* object, void (T::*method)(Args...)) {
    return Bind(Add(object, method));
  }
  [[nodiscard]] Connection Connect(void (*function)(Args...)) { return Bind(Add(function)); }
  template <class F, class = std::enable_if_t<detail::kIsClosure<F, Args...>>>
  [[nodiscard]] Connection Connect(F&& fn) {
    return Bind(Add(nullptr, Function(std::forward<F>(fn))));
  }
  template <class F, class = std::enable_if_t<detail::kIsCallable<F, Args...>>>
  [[nodiscard]] Connection Connect(const Component* owner, F&& fn) {
    return Bind(Add(owner, Function(std::forward<F>(fn))));
  }

  template <class T>
  void Unsubscribe(T* object, void (T::*method)(Args...)) {
    const Call key = MemberCall(object, method);
    RemoveFirst([&](const Entry& e) { return SameMember(e.call, key); });
  }
  void Unsubscribe(void (*function)(Args...)) {
    RemoveFirst([&](const Entry& e) {
      return e.call.function == function && e.call.object == nullptr && !e.call.closure;
    });
  }

  void Raise(Args... args) {
    const size_t n = entries_.size();
    ++depth_;
    for (size_t i = 0; i < n; ++i) {
      const Entry& e = entries_[i];
      if (!Live(e)) continue;
      // Copy: a handler may subscribe and grow the vector while we are inside it. A closure
      // stays where it is (behind its pointer) until the outermost raise has ended.
      const Call call = e.call;
      call.thunk(call, args...);
    }
    if (--depth_ == 0 && dirty_) Compact();
  }

  // Live subscribers (removed ones and those of destroyed components not counted).
  size_t Count() const {
    size_t count = 0;
    for (const auto& e : entries_)
      if (Live(e)) ++count;
    return count;
  }

  template <class T>
  bool IsSubscribed(T* object, void (T::*method)(Args...)) const {
    const Call key = MemberCall(object, method);
    for (const auto& e : entries_)
      if (!e.removed && SameMember(e.call, key)) return true;
    return false;
  }

  // Removes every subscriber; during a raise, none is called after this.
  void Clear() {
    if (depth_ == 0) {
      entries_.clear();
      dirty_ = false;
      return;
    }
    for (auto& e : entries_) e.removed = true;
    dirty_ = true;
  }

 protected:
  void Reserve(size_t n) { entries_.reserve(n); }

 private:
  struct Call;
  using Thunk = void (*)(const Call&, Args...);
  // Everything a raise needs, trivially copied.
  struct Call {
    void* object = nullptr;
    void (*function)(Args...) = nullptr;
    Function* closure = nullptr;
    Thunk thunk = nullptr;
    alignas(void*) unsigned char method[2 * sizeof(void*)] = {};
  };
  struct Entry {
    Call call;
    std::unique_ptr<Function> closure;  // owns call.closure
    Handle<const Component> owner;
    bool bound = false;  // owner set: skipped once it is destroyed
    bool removed = false;
    uint64_t id = 0;
  };

  static bool Live(const Entry& e) {
    if (e.removed) return false;
    if (!e.bound) return true;
    const Component* c = e.owner.get();
    return c && !c->destroyed();
  }

  template <class T>
  static Call MemberCall(T* object, void (T::*method)(Args...)) {
    Call c;
    c.object = object;
    c.thunk = &MemberThunk<T>;
    static_assert(sizeof(method) <= sizeof(c.method), "member pointer too large");
    std::memcpy(c.method, &method, sizeof(method));
    return c;
  }
  static bool SameMember(const Call& a, const Call& b) {
    return a.object == b.object && a.thunk == b.thunk && !a.closure &&
           std::memcmp(a.method, b.method, sizeof(a.method)) == 0;
  }

  template <class T>
  static void MemberThunk(const Call& c, Args... args) {
    void (T::*method)(Args...);
    std::memcpy(&method, c.method, sizeof(method));
    (static_cast<T*>(c.object)->*method)(args...);
  }
  static void FunctionThunk(const Call& c, Args... args) { c.function(args...); }
  static void ClosureThunk(const Call& c, Args... args) { (*c.closure)(args...); }

  // Each returns the new entry's id, or 0 when nothing was added.
  template <class T>
  uint64_t Add(T* object, void (T::*method)(Args...)) {
    if (!object || !method) return 0;
    Entry e;
    e.call = MemberCall(object, method);
    if constexpr (std::is_base_of_v<Component, T>) {
      e.owner = static_cast<const Component*>(object);
      e.bound = true;
    }
    return Push(std::move(e));
  }
  uint64_t Add(void (*function)(Args...)) {
    if (!function) return 0;
    Entry e;
    e.call.function = function;
    e.call.thunk = &FunctionThunk;
    return Push(std::move(e));
  }
  uint64_t Add(const Component* owner, Function fn) {
    if (!fn) return 0;
    Entry e;
    e.closure = std::make_unique<Function>(std::move(fn));
    e.call.closure = e.closure.get();
    e.call.thunk = &ClosureThunk;
    e.owner = owner;
    e.bound = owner != nullptr;
    return Push(std::move(e));
  }
  uint64_t Push(Entry e) {
    e.id = ++lastId_;
    entries_.push_back(std::move(e));
    return lastId_;
  }

  Connection Bind(uint64_t id) {
    if (id == 0) return {};
    if (!cell_) {
      cell_ = std::make_shared<detail::LinkCell>();
      cell_->channel = this;
      cell_->disconnect = [](void* channel, uint64_t which) {
        static_cast<EventChannel*>(channel)->Disconnect(which);
      };
      cell_->has = [](const void* channel, uint64_t which) {
        return static_cast<const EventChannel*>(channel)->Has(which);
      };
    }
    return Connection(cell_, id);
  }
  void Disconnect(uint64_t id) {
    RemoveFirst([id](const Entry& e) { return e.id == id; });
  }
  bool Has(uint64_t id) const {
    for (const auto& e : entries_)
      if (e.id == id) return !e.removed;
    return false;
  }

  template <class Pred>
  void RemoveFirst(Pred pred) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      if (e.removed || !pred(e)) continue;
      if (depth_ == 0) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        e.removed = true;
        dirty_ = true;
      }
      return;
    }
  }

  void Compact() {
    std::erase_if(entries_, [](const Entry& e) { return e.removed; });
    dirty_ = false;
  }

  std::vector<Entry> entries_;
  std::shared_ptr<detail::LinkCell> cell_;  // made by the first Connect
  uint64_t lastId_ = 0;
  int depth_ = 0;
  bool dirty_ = false;
};

}  // namespace engine
