#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Handle.h"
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
// The lockstep group. The scrolling ground is 28 boards that move together and meet only the
// wrap volume; testing each board against every still volume every step was most of a frame.
// So the largest set of at least kMinGroup volumes that share a root parent, a velocity along y
// only, a size, offset, scale and contact layers, and whose partners (the still volumes they can
// meet) each span all of them across x, moves as one: the boards sorted by height, each
// partner's overlaps are one run of neighbours in that order, and a step tests only the boards
// at the two ends of each run (walking an end on while its board's contact changed). A board that
// game code moved (the wrap) is tested alone and put back in height order first; a run that this
// breaks sends the step to the test of all. The group is made again whenever a volume or body
// comes or goes, or anything it relies on changed: a new velocity, size, offset, scale, parent or
// layers of a board, a partner that moved. Those fields are read again only after one of the
// group's was written (PhysicsFields::groupWrites), the boards' transforms only after one of
// them was written by someone else (each board carries SceneObject's kWatchBoard mark).
// Reports are the same as without it, in the same order; the group only skips tests whose answer
// is known.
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
  size_t lockstepCount() const { return group_.valid ? group_.members.size() : 0; }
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
  void Report();
  bool Contains(uint64_t key) const;
  std::vector<Contact>::iterator Find(uint64_t key);  // contacts_.end(): none

  // ---- the lockstep group (see above)
  static constexpr size_t kMinGroup = 8;
  static constexpr size_t kMaxPartners = 8;
  static constexpr int kGroupRetrySteps = 25;
  struct Member {
    BoxTrigger* trigger;
    Body* body;
    SceneObject* object;
    Vec2 local;     // the local position this group last wrote or saw
    Vec2 min, max;  // world bounds at the last test
    uint8_t in;     // bit k: in contact with partner k (as reported)
    bool moved;     // moved by game code since the last step (CheckGroup saw it)
  };
  struct Partner {
    BoxTrigger* trigger;
    Vec2 min, max;
    uint32_t layers, reportsWith;
    uint32_t lo, hi;  // members [lo, hi) are in contact, in height order
    bool run;         // the contacts are one run of neighbours
  };
  struct Group {
    bool valid = false;
    SceneObject* parent = nullptr;
    Vec2 parentLocal, parentScale;
    Vec2 velocity, size, offset, scale;
    uint32_t layers = 0, reportsWith = 0;
    // Derived once, so a member's bounds cost what BoxTrigger::Bounds computes, bit for bit.
    Vec2 worldScale, half, scaledOffset;
    std::vector<Member> members;  // by the bottom of their bounds
    Partner partners[kMaxPartners];
    size_t partnerCount = 0;
    uint64_t fieldWrites = 0;  // PhysicsFields::groupWrites() when the fields were last read
    // SceneObject::watchedWrites(kWatchBoard) after the group's own writes: while it stands,
    // nobody else wrote a member's transform, and CheckGroup need not look at each.
    uint64_t boardWrites = 0;
    // The one member game code moved since the last step, when CheckGroup knows it is the only
    // one (a single write, to the lowest board: the usual wrap); -1 otherwise.
    int soleMoved = -1;
  };
  void MembershipChanged();
  void InvalidateGroup();
  // Before a step: false when the group no longer holds; `moved` when game code moved members.
  bool CheckGroup(bool& moved);
  void BuildGroup();
  void MemberBounds(Member& m) const;
  // Tests member i against every partner; changed contacts go to the scratch lists.
  void TestMember(size_t i);
  void MemberContactChanged(Member& m, size_t k, bool now);
  // all: test every member (a fresh group). moved: some members were moved by game code; they
  // are tested and take their place in height order first, then the rest as usual.
  void TestGroup(bool all, bool moved);
  void RecountRuns();
  // RecountRuns after the lowest member moved to the top and only its contacts may have
  // changed (the usual wrap), from the runs as they stood: a handful of compares instead of a
  // walk over every member.
  void ShiftRuns();
  bool EndsHold() const;
  Group group_;
  // The volumes with a body and the bodies outside the group, in registration order: the
  // general test's. Made again after the group or a volume's body changed.
  void ListLoose();
  std::vector<BoxTrigger*> looseMoving_;
  std::vector<Body*> looseBodies_;
  bool looseDirty_ = true;
  const SceneObject* lastGroupParent_ = nullptr;
  int groupRetryIn_ = 0;  // steps before a failed group is tried again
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
  // Moves whenever the group is made or ends: its members' contacts then move between the
  // group's and the general test's, and lastKeys_ no longer holds all the general contacts.
  uint64_t groupEpoch_ = 0, lastKeysEpoch_ = 0;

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
