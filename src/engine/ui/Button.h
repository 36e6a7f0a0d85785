#pragma once

#include "engine/ui/UiControl.h"
#include "engine/ui/UiEvent.h"

namespace engine {

// A push button. Its look is the Image on the same object tinted by TintColor().
class Button : public UiControl {
 public:
  UiEvent<> onClick;

  // Calls the onClick listeners when the button accepts presses (interactable, enabled and its
  // object active in the hierarchy). Returns whether it did: a game-over button that is not yet
  // interactable swallows the press and calls nothing.
  bool Click();

 protected:
  void OnPress(Vec2 where) override;
};

}  // namespace engine
