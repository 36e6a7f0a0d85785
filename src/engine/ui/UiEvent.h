#pragma once

#include "engine/EventChannel.h"

namespace engine {

// A UI control's event (a click, a new value): the engine's event channel, one per control.
// The scenes bind a screen's method (`onClick.Subscribe(menu, &MenuScript::StartPressed)`), or
// a closure that ends with its owner (`onClick.Subscribe(shop, [..] { .. })`), so a binding the
// scene forgot to remove can never call freed memory.
template <class... Args>
using UiEvent = EventChannel<Args...>;

}  // namespace engine
