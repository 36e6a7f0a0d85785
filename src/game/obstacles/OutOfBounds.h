#pragma once

#include "engine/Component.h"

namespace engine {
class BoxTrigger;
}

// The volume beyond the cleaning area: every obstacle (tag "Object") reaching it is
// deactivated, which hands it back to its pool. Anything else passes untouched.
class OutOfBounds : public engine::Component {
 public:
  void TriggerEnter(engine::BoxTrigger& other) override;
};
