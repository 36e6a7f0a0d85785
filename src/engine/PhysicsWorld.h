#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Handle.h"
#include "engine/Vec2.h"

namespace engine {

class Body;
class BoxTrigger;

// Moves bodies and reports trigger contacts. Rules:
// - each step moves every active body by velocity * step, then finds the pairs that began or
//   stopped overlapping and reports them, leaves before enters;
// - only a volume with a body against one without reports: the game's moving volumes (obstacles,
//   ground boards) never need to hear each other, and skipping those pairs keeps a step cheap;
// - a volume activated where it already overlaps another counts as entering at the next step;
// - a volume deactivated or destroyed while overlapping reports leaving at once, to the other
//   side only (its own components are no longer active);
// - handlers may activate, deactivate and move objects; an enter whose side was deactivated
//   by an earlier handler of the same step is dropped;
// - both sides hear a contact: a volume without a body first (the lane, the zone), else the one
//   made first.
class PhysicsWorld {
 public:
  void AddBody(Body* b);
  void RemoveBody(Body* b);
  void AddTrigger(BoxTrigger* t);
  void RemoveTrigger(BoxTrigger* t);  // reports leaving at once

  void Step(float dt);
  size_t contactCount() const { return contacts_.size(); }
  bool Touching(const BoxTrigger* a, const BoxTrigger* b) const;
  void Clear();

 private:
  struct Contact {
    Handle<BoxTrigger> a, b;  // a has the lower handle index
    uint64_t key;
    bool operator<(const Contact& o) const { return key < o.key; }
  };
  static Contact MakeContact(BoxTrigger* x, BoxTrigger* y);
  static void Notify(BoxTrigger& self, BoxTrigger& other, bool enter);

  std::vector<Body*> bodies_;
  std::vector<BoxTrigger*> triggers_;
  std::vector<Contact> contacts_;  // sorted by key
  struct Bounds {
    Vec2 min, max;
    bool enabled;
  };
  std::vector<Contact> scratchNow_, scratchEnter_, scratchExit_;
  std::vector<Bounds> bounds_;
  std::vector<Contact> lastNow_;   // the last step's overlaps, in the order they were found
  bool membershipChanged_ = true;  // a volume came or went since the last step
  struct StaticVolume {
    Vec2 min, max;
    uint32_t layers, reportsWith;
    BoxTrigger* trigger;
  };
  std::vector<size_t> moving_;
  std::vector<StaticVolume> statics_;
};

}  // namespace engine
