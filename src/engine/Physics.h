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

// Writes, in any world, of the fields the physics world keeps things made from: a body's
// velocity, and a volume's size, offset, layers and body. A write of the same bits counts
// nothing.
// - groupWrites(): those of the bodies and volumes the lockstep group holds (its boards and
//   their partners). The group reads its members' fields again only in a step after this
//   moved, so a steady ground costs one compare a step instead of five fields of 28 boards,
//   and an obstacle given a velocity costs it nothing.
// - volumeWrites(): the volumes' fields, of any volume: the physics world's lists of still
//   and moving volumes are made from those, and a velocity leaves them as they are.
class PhysicsFields {
 public:
  static uint64_t writes() { return writes_; }
  static uint64_t groupWrites() { return groupWrites_; }
  static uint64_t volumeWrites() { return volumeWrites_; }

 private:
  friend class Body;
  friend class BoxTrigger;
  template <typename T>
  static void Write(T& field, T value, bool grouped) {
    if (!SameBits(field, value)) {
      ++writes_;
      groupWrites_ += grouped;
    }
    field = value;
  }
  template <typename T>
  static void WriteVolume(T& field, T value, bool grouped) {
    if (!SameBits(field, value)) {
      ++writes_;
      groupWrites_ += grouped;
      ++volumeWrites_;
    }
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
  static inline uint64_t groupWrites_ = 0;
  static inline uint64_t volumeWrites_ = 0;
};

// A physics body: moved by its velocity at every fixed step. Only pairs of trigger volumes of
// which at least one sits on an object with a body report contacts.
class Body : public Component {
 public:
  Vec2 velocity() const { return velocity_; }
  void SetVelocity(Vec2 v) { PhysicsFields::Write(velocity_, v, grouped_); }

  void Activated() override;
  void Deactivated() override;
  void Destroyed() override;

 private:
  friend class PhysicsWorld;
  friend class LockstepGroup;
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
  void SetSize(Vec2 v) { PhysicsFields::WriteVolume(size_, v, grouped_ || partner_); }
  void SetOffset(Vec2 v) { PhysicsFields::WriteVolume(offset_, v, grouped_ || partner_); }
  // Contact layers: a pair reports only when each side's `layers` meets the other's `reportsWith`.
  // Everything starts on layer 1 and reports with every layer; the scrolling ground keeps its
  // boards and its wrap volume on a layer of their own, so the lanes never hear the floor.
  uint32_t layers() const { return layers_; }
  uint32_t reportsWith() const { return reportsWith_; }
  void SetLayers(uint32_t v) { PhysicsFields::WriteVolume(layers_, v, grouped_ || partner_); }
  void SetReportsWith(uint32_t v) {
    PhysicsFields::WriteVolume(reportsWith_, v, grouped_ || partner_);
  }

  // World-space bounds.
  Vec2 Min() const;
  Vec2 Max() const;
  void Bounds(Vec2& min, Vec2& max) const;
  bool Overlaps(const BoxTrigger& other) const;
  bool Contains(Vec2 point) const;
  Body* body() const { return body_; }
  // Bodies link the volumes of their object when they become active and unlink when they stop.
  void LinkBody(Body* b) { PhysicsFields::WriteVolume(body_, b, grouped_ || partner_); }

  void Created() override;
  void Activated() override;
  void Deactivated() override;
  void Destroyed() override;

 private:
  friend class PhysicsWorld;
  friend class LockstepGroup;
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
