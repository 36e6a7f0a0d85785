#pragma once

#include <cstddef>

#include "common/ProcessState.h"
#include "engine/EventChannel.h"

// A game event channel: a static member of the class that raises it,
//
//   static EventChannel<ObjectType, InputGrade> OnHit;
//   CleaningArea::OnHit.Subscribe(this, &GameManager::CleaningArea_OnHit);
//   CleaningArea::OnHit.Raise(ObjectType::TRASH, InputGrade::GREAT);
//
// It is the engine's channel (engine/EventChannel.h: the order of calls, the removal rule, the
// scoped connections) that also forgets every subscriber at a process reset, as at a new
// process start, and keeps room for a few, so that the first subscriptions of a run do not
// allocate.
template <class... Args>
class EventChannel : public engine::EventChannel<Args...> {
 public:
  EventChannel() {
    ProcessState::Register([this] { this->Clear(); });
    this->Reserve(kRoom);
  }

 private:
  static constexpr size_t kRoom = 8;
};
