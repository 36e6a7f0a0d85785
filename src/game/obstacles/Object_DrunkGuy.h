#pragma once

#include "engine/Handle.h"
#include "game/obstacles/ObjectSuperClass.h"

namespace engine {
class Animator;
}

// A DRUNK, cleaned by a swipe away from the middle: SWIPE_LEFT in lane 0, SWIPE_RIGHT in lane 2.
// The right-hand one is mirrored (negative x scale) so that he faces the other way. On a clean
// he plays "Swiped" and disappears waitTime seconds of game time later.
class Object_DrunkGuy : public ObjectSuperClass {
 public:
  // Stands in the right-hand lane; kept from the last SetInputType until the next.
  bool isRight = false;
  // Its own animation state machine, found when it starts; without one the component removes
  // itself (the template must carry one with the trigger "Swiped").
  engine::Handle<engine::Animator> anim;
  float waitTime = 0.5f;

  void Started() override;

  InputType GetInputType() override;
  void SetInputType(bool right) override { isRight = right; }
  // Handled flag clear, a drunk sprite from the skin, x scale -|x| when right, +|x| otherwise.
  void OnPlace() override;

 protected:
  void ChildInteract() override;
};
