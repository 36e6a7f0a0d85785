#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/Component.h"
#include "engine/Vec2.h"

namespace engine {
class SceneObject;
}

namespace engine {

// Writes, in any world, of the fields the physics world's lockstep group relies on: a body's
// velocity, and a volume's size, offset, layers and body. The group reads its members' fields
// again only in a step after this moved, so a steady ground costs one compare a step instead
// of five fields of 28 boards. A write of the same bits counts nothing.
class PhysicsFields {
 public:
  static uint64_t writes() { return writes_; }

 private:
  friend class Body;
  friend class BoxTrigger;
  template <typename T>
  static void Write(T& field, T value) {
    if (!SameBits(field, value)) ++writes_;
    field = value;
  }
  static bool SameBits(Vec2 a, Vec2 b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
  }
  template <typename T>
  static bool SameBits(T a, T b) {
    return a == b;
  }
  static inline uint64_t writes_ = 0;
};

// A physics body: moved by its velocity at every fixed step. Only pairs of trigger volumes of
// which at least one sits on an object with a body report contacts.
class Body : public Component {
 public:
  Vec2 velocity() const { return velocity_; }
  void SetVelocity(Vec2 v) { PhysicsFields::Write(velocity_, v); }

  void Activated() override;
  void Deactivated() override;
  void Destroyed() override;

 private:
  friend class PhysicsWorld;
  Vec2 velocity_;
  bool grouped_ = false;  // moved by the physics world's lockstep group
};

// An axis-aligned box trigger volume centred on its object's position plus offset; size is in
// world units and scaled by the object's scale.
class BoxTrigger : public Component {
 public:
  BoxTrigger() : serial_(NextSerial()) {}
  BoxTrigger(Vec2 size, Vec2 offset = {}) : size_(size), offset_(offset), serial_(NextSerial()) {}

  Vec2 size() const { return size_; }
  Vec2 offset() const { return offset_; }
  void SetSize(Vec2 v) { PhysicsFields::Write(size_, v); }
  void SetOffset(Vec2 v) { PhysicsFields::Write(offset_, v); }
  // Contact layers: a pair reports only when each side's `layers` meets the other's `reportsWith`.
  // Everything starts on layer 1 and reports with every layer; the scrolling ground keeps its
  // boards and its wrap volume on a layer of their own, so the lanes never hear the floor.
  uint32_t layers() const { return layers_; }
  uint32_t reportsWith() const { return reportsWith_; }
  void SetLayers(uint32_t v) { PhysicsFields::Write(layers_, v); }
  void SetReportsWith(uint32_t v) { PhysicsFields::Write(reportsWith_, v); }

  // World-space bounds.
  Vec2 Min() const;
  Vec2 Max() const;
  void Bounds(Vec2& min, Vec2& max) const;
  bool Overlaps(const BoxTrigger& other) const;
  bool Contains(Vec2 point) const;
  Body* body() const { return body_; }
  // Bodies link the volumes of their object when they become active and unlink when they stop.
  void LinkBody(Body* b) { PhysicsFields::Write(body_, b); }

  void Created() override;
  void Activated() override;
  void Deactivated() override;
  void Destroyed() override;

 private:
  friend class PhysicsWorld;
  static uint64_t NextSerial();
  Vec2 size_{1.0f, 1.0f};
  Vec2 offset_;
  uint32_t layers_ = 1;
  uint32_t reportsWith_ = ~0u;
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
