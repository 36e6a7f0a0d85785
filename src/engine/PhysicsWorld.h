#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Handle.h"
#include "engine/LockstepGroup.h"
#include "engine/Vec2.h"

namespace engine {

class Body;
class BoxTrigger;
class SceneObject;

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
//
// The ground's boards move and are tested as one lockstep group (LockstepGroup), which only
// skips tests whose answer is known: the reports are the same as without it, in the same order.
class PhysicsWorld {
 public:
  void AddBody(Body* b);
  void RemoveBody(Body* b);
  void AddTrigger(BoxTrigger* t);
  void RemoveTrigger(BoxTrigger* t);  // reports leaving at once

  void Step(float dt);
  // Off: every volume takes the general test (tests compare the two; the reports are equal).
  void SetLockstep(bool on);
  bool lockstep() const { return lockstep_; }
  // Volumes the lockstep group moves and tests now (0: none).
  size_t lockstepCount() const { return group_.size(); }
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
  // BoxTrigger::Bounds of a volume without a body, bit for bit, made again only when its size,
  // offset, or a transform of its object or an ancestor was written since the last time: the
  // lanes, the zone and the wrap volume stand still all run long.
  static void StillBounds(const BoxTrigger& t, Vec2& min, Vec2& max);
  static void Notify(BoxTrigger& self, BoxTrigger& other, bool enter);
  // The parts of a step, in order. MoveBodies: `groupMoved` when game code moved members.
  void MoveBodies(float dt, bool& groupMoved);
  bool RefreshStills();               // true when the still volumes' lists were made again
  bool RefreshGroup(bool stillsNew);  // true when the group was made in this step
  size_t FindPairs();                 // the general test's overlaps, into found_
  // Lists this step's enters and exits (scratchEnter_, scratchExit_); false when none.
  bool ListChanges(size_t found, bool groupFresh, bool groupMoved);
  // ListChanges when more than a few pairs came or went: all contacts compared again.
  void RecountContacts(size_t found);
  void Report();
  bool Contains(uint64_t key) const;
  std::vector<Contact>::iterator Find(uint64_t key);  // contacts_.end(): none

  // ---- the lockstep group
  static constexpr int kGroupRetrySteps = 25;  // steps before a failed group is tried again
  // A volume or body came or went: the lists are made again and a failed group is tried again.
  void MembershipChanged();
  // Ends the group; its members go back to the general test.
  void InvalidateGroup();
  LockstepGroup group_;
  // The volumes with a body and the bodies outside the group, in registration order: the
  // general test's. Made again after the group or a volume's body changed.
  void ListLoose();
  std::vector<BoxTrigger*> looseMoving_;
  std::vector<Body*> looseBodies_;
  bool looseDirty_ = true;
  int groupRetryIn_ = 0;  // counts down kGroupRetrySteps after a failed build
  bool lockstep_ = true;

  std::vector<Body*> bodies_;
  std::vector<BoxTrigger*> triggers_;
  std::vector<Contact> contacts_;  // sorted by key
  std::vector<Contact> scratchNow_, scratchEnter_, scratchExit_;
  // A pair the general test found overlapping this step, in the order found.
  struct Found {
    BoxTrigger* moving;
    BoxTrigger* still;
    uint64_t key;  // as MakeContact makes it
  };
  std::vector<Found> found_;
  std::vector<uint64_t> lastKeys_;  // the last step's overlaps, in the order they were found
  bool membershipChanged_ = true;   // a volume came or went since the last step
  // The group's epoch when lastKeys_ was made: once the group was made or ended since, its
  // members' contacts moved between the group's and the general test's, and lastKeys_ no
  // longer holds all the general contacts.
  uint64_t lastKeysEpoch_ = 0;

  // The still volumes (active, without a body), in registration order, with their world
  // bounds. They stand still all run long (the lanes, the zone, the wrap volume), so the list
  // is kept from step to step and made again only after one of them could have changed: a
  // volume came or went, a volume's field was written (PhysicsFields), or the transform of a
  // still volume's object or of an ancestor was (every such object carries the kWatchStill
  // mark, so that is one compare of SceneObject::watchedWrites).
  struct StillVolume {
    // max.x, max.y, -min.x, -min.y: a box overlaps when its min.x, min.y, -max.x, -max.y are
    // below these, all four (negating is exact, so these are the general test's comparisons).
    alignas(16) float edges[4];
    uint32_t layers, reportsWith;
    BoxTrigger* trigger;
    const SceneObject* object;
    uint32_t index;  // the trigger's handle index, for the contact's key
  };
  void MakeStills();
  std::vector<StillVolume> stills_;
  // The still volumes that report with a moving volume on the default layers (layer 1, with
  // every layer: the obstacles), so that most pairs cost only the bounds test.
  std::vector<StillVolume> stillsForDefault_;
  bool stillsDirty_ = true;
  uint64_t stillFields_ = 0;  // PhysicsFields::volumeWrites() when the lists were made
  uint64_t stillWrites_ = 0;  // SceneObject::watchedWrites(kWatchStill) then
};

}  // namespace engine
