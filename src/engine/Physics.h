#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Component.h"
#include "engine/Vec2.h"

namespace engine {
class SceneObject;
}

namespace engine {

// A physics body: moved by its velocity at every fixed step. Only pairs of trigger volumes of
// which at least one sits on an object with a body report contacts.
class Body : public Component {
 public:
  Vec2 velocity;

  void Activated() override;
  void Deactivated() override;
  void Destroyed() override;

 private:
  friend class PhysicsWorld;
  bool grouped_ = false;  // moved by the physics world's lockstep group
};

// An axis-aligned box trigger volume centred on its object's position plus offset; size is in
// world units and scaled by the object's scale.
class BoxTrigger : public Component {
 public:
  BoxTrigger() : serial_(NextSerial()) {}
  BoxTrigger(Vec2 size_, Vec2 offset_ = {}) : size(size_), offset(offset_), serial_(NextSerial()) {}

  Vec2 size{1.0f, 1.0f};
  Vec2 offset;
  // Contact layers: a pair reports only when each side's `layers` meets the other's `reportsWith`.
  // Everything starts on layer 1 and reports with every layer; the scrolling ground keeps its
  // boards and its wrap volume on a layer of their own, so the lanes never hear the floor.
  uint32_t layers = 1;
  uint32_t reportsWith = ~0u;

  // World-space bounds.
  Vec2 Min() const;
  Vec2 Max() const;
  void Bounds(Vec2& min, Vec2& max) const;
  bool Overlaps(const BoxTrigger& other) const;
  bool Contains(Vec2 point) const;
  Body* body() const { return body_; }
  // Bodies link the volumes of their object when they become active and unlink when they stop.
  void LinkBody(Body* b) { body_ = b; }

  void Created() override;
  void Activated() override;
  void Deactivated() override;
  void Destroyed() override;

 private:
  friend class PhysicsWorld;
  static uint64_t NextSerial();
  Body* body_ = nullptr;
  uint64_t serial_;  // creation order, for a stable order of contact reports
  bool registered_ = false;
  bool grouped_ = false;  // tested by the physics world's lockstep group
  bool partner_ = false;  // met by the lockstep group's members
  // A volume without a body: its world bounds and what they were made from (its object and
  // that object's ancestors, each with its transform writes, and size and offset), kept by
  // PhysicsWorld::StillBounds from one step to the next.
  static constexpr size_t kKeptDepth = 4;
  struct KeptBounds {
    Vec2 min, max, size, offset;
    const SceneObject* chain[kKeptDepth] = {};
    uint64_t writes[kKeptDepth] = {};
    size_t depth = 0;  // 0: nothing kept
  };
  mutable KeptBounds kept_;
};

}  // namespace engine
