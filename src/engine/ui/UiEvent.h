#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"

namespace engine {

// The listeners of a UI control's event (a click, a new value), called in the order they were
// added. A listener bound to a component is skipped once that component is destroyed, so a
// binding the scene forgot to remove can never call freed memory.
//
// A listener may add or remove listeners while it runs: listeners added during a call wait for
// the next one, and removed ones are not called again, even later in the same call.
template <class... Args>
class UiEvent {
 public:
  using Function = std::function<void(Args...)>;

  // A listener that lives as long as the event.
  void AddListener(Function fn) { Add(nullptr, std::move(fn)); }
  // A listener that stops once `owner` is destroyed.
  void AddListener(const Component* owner, Function fn) { Add(owner, std::move(fn)); }
  // A component's method: onClick.AddListener(menu, &MainMenu::StartGame).
  template <class T>
  void AddListener(T* target, void (T::*method)(Args...)) {
    Handle<T> h(target);
    Add(target, [h, method](Args... args) {
      if (T* t = h.get()) (t->*method)(args...);
    });
  }

  void RemoveAllListeners() {
    for (auto& l : listeners_) l->removed = true;
    if (depth_ == 0) listeners_.clear();
  }

  // Live listeners: not removed and, if bound, with their owner alive.
  size_t listenerCount() const {
    size_t n = 0;
    for (const auto& l : listeners_)
      if (Live(*l)) ++n;
    return n;
  }

  void Invoke(Args... args) {
    ++depth_;
    // Listeners sit behind pointers, so one added during a call cannot move the running one.
    const size_t n = listeners_.size();
    for (size_t i = 0; i < n; ++i) {
      Listener* l = listeners_[i].get();
      if (Live(*l)) l->fn(args...);
    }
    if (--depth_ == 0) Compact();
  }

 private:
  struct Listener {
    Handle<Component> owner;
    bool bound = false;
    bool removed = false;
    Function fn;
  };

  static bool Live(const Listener& l) {
    if (l.removed || !l.fn) return false;
    if (!l.bound) return true;
    const Component* c = l.owner.get();
    return c && !c->destroyed();
  }

  void Add(const Component* owner, Function fn) {
    auto l = std::make_unique<Listener>();
    l->owner = owner;
    l->bound = owner != nullptr;
    l->fn = std::move(fn);
    listeners_.push_back(std::move(l));
  }

  void Compact() {
    std::erase_if(listeners_, [](const std::unique_ptr<Listener>& l) { return l->removed; });
  }

  std::vector<std::unique_ptr<Listener>> listeners_;
  int depth_ = 0;
};

}  // namespace engine
