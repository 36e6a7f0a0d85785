#pragma once

#include "game/obstacles/ObjectSuperClass.h"

// A TABLE, cleaned by a swipe down: the player slides under it, and it draws above the player
// (TABLE_SWIPED) from the clean on. It leaves through the out-of-bounds volume.
class Object_Table : public ObjectSuperClass {
 public:
  void Started() override;

  InputType GetInputType() override { return InputType::SWIPE_DOWN; }
  // Handled flag clear, sorting order TABLE_DEFAULT, a table sprite from the skin, and a coin
  // toss for the facing: x scale +|x| for a draw below 0.5, -|x| otherwise.
  void OnPlace() override;

 protected:
  void ChildInteract() override;
};
