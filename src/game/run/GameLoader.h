#pragma once

#include "engine/Component.h"
#include "engine/Template.h"

// Placed in every scene: makes the game controller from its template when no live controller
// exists yet, and otherwise does nothing, now or on any frame.
class GameLoader : public engine::Component {
 public:
  // Scene-set: the template the controller is made from.
  engine::Template gameManager;

  void Created() override;
};
