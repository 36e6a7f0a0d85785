#pragma once

#include "engine/Routine.h"
#include "game/obstacles/ObjectSuperClass.h"

// A SOFA, cleaned by a swipe up: the player jumps over it. It keeps sliding down after the clean
// and, once the jump has carried the player over it, draws above the player (SOFA_SWIPED); it
// leaves through the out-of-bounds volume.
class Object_Sofa : public ObjectSuperClass {
 public:
  // Wait before the sofa draws above the player, in seconds at obstacle speed 1: the real wait
  // is this divided by the obstacle speed (1.25 at speed 2.5 is 0.5 s).
  float timeToWaitUntilReset = 1.25f;

  void Started() override;

  InputType GetInputType() override { return InputType::SWIPE_UP; }
  // Handled flag clear, sorting order SOFA_DEFAULT, a sofa sprite from the skin.
  void OnPlace() override;

  engine::Routine changeSofaLayerOnJump();

 protected:
  void ChildInteract() override;

 private:
  bool warnedNoSpeed_ = false;
};
