#pragma once

#include <string>

#include "engine/Handle.h"
#include "game/obstacles/ObjectSuperClass.h"

namespace engine {
class Animator;
}

// A TRASH (a cup on the floor), cleaned by a tap. On a clean it plays "Tapped" and disappears
// waitTime seconds of game time later; while the game is paused it stays in view.
class Object_Trash : public ObjectSuperClass {
 public:
  // Its own animation state machine, found when created; without one the component removes
  // itself (the template must carry one with the trigger "Tapped").
  engine::Handle<engine::Animator> anim;
  // Seconds of scaled time between the clean and deactivation.
  float waitTime = 0.5f;

  void Created() override;

  InputType GetInputType() override { return InputType::TAP; }
  // Handled flag clear, scale (1, 1), a trash sprite from the skin, and the log line
  // "Setting <instance id>: <sprite>".
  void OnPlace() override;

 protected:
  void ChildInteract() override;

 private:
  // The "Setting" line is built here so that dressing a reused trash allocates nothing.
  std::string placeLine_;
};
