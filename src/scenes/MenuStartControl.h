#pragma once

#include "engine/Component.h"
#include "engine/Routine.h"

namespace scenes {

// The menu's start button action until the full menu lands: sets the time scale to 1, waits
// 0.4 s of scaled time and asks the game controller to load "SampleScene". A second press
// within the wait starts the wait again, so only one scene change happens.
class MenuStartControl : public engine::Component {
 public:
  static constexpr float kDelay = 0.4f;

  void StartPressed();

 private:
  engine::Routine WaitBeforeChangeScene();
  engine::RoutineHandle wait_;
};

}  // namespace scenes
