#pragma once

#include "game/obstacles/ObjectSuperClass.h"

// A LIQUID (a spill), cleaned by a hold. The spawner's draws never choose it; it is complete
// all the same. A clean hides it at once without setting the handled flag: the cleaning area
// keeps its own record of what it cleaned.
class Object_Liquid : public ObjectSuperClass {
 public:
  void Started() override;

  InputType GetInputType() override { return InputType::HOLD; }
  // Nothing to dress: its sprite is the template's own.
  void OnPlace() override {}

 protected:
  void ChildInteract() override;
};
