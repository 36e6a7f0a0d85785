#pragma once

#include "engine/Component.h"

namespace engine {
class BoxTrigger;
}

// One lane: a trigger volume along its length. Every obstacle (tag "Object") entering it gets
// the velocity (0, -speed) once, at entry; leaving changes nothing. So an obstacle keeps the
// speed of the moment it entered, and a new Speed affects only later obstacles.
class Lane : public engine::Component {
 public:
  // World units per second downward; the spawner overwrites it on the first beat of every
  // piece of music.
  float speed = 3.0f;

  float Speed() const { return speed; }
  void SetSpeed(float value) { speed = value; }

  void TriggerEnter(engine::BoxTrigger& other) override;
};
