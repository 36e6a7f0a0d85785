#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/Vec2.h"

namespace engine {

class Body;
class BoxTrigger;

// The physics world's lockstep group. The scrolling ground is 28 boards that move together and
// meet only the wrap volume; testing each board against every still volume every step was most
// of a frame. So the largest set of at least kMinGroup volumes that share a root parent, a
// velocity along y only, a size, offset, scale and contact layers, and whose partners (the still
// volumes they can meet) each span all of them across x, moves as one: the boards sorted by
// height, each partner's overlaps are one run of neighbours in that order, and a step tests only
// the boards at the two ends of each run (walking an end on while its board's contact changed).
// A board that game code moved (the wrap) is tested alone and put back in height order first; a
// run that this breaks sends the step to the test of all. The group is made again whenever a
// volume or body comes or goes, or anything it relies on changed: a new velocity, size, offset,
// scale, parent or layers of a board, a partner that moved. Those fields are read again only
// after one of the group's was written (PhysicsFields::groupWrites), the boards' transforms only
// after one of them was written by someone else (each board carries SceneObject's kWatchBoard
// mark). Reports are the same as without it, in the same order; the group only skips tests
// whose answer is known.
//
// The group holds plain pointers to its members and partners: the world ends it (Invalidate)
// before any of them can go. It marks them (BoxTrigger and Body `grouped_`, `partner_`) so the
// world's general test leaves them out.
class LockstepGroup {
 public:
  static constexpr size_t kMinGroup = 8;
  static constexpr size_t kMaxPartners = 8;

  bool valid() const { return group_.valid; }
  // Volumes the group moves and tests now (0: none).
  size_t size() const { return group_.valid ? group_.members.size() : 0; }
  // Moves whenever the group is made or ends: its members' contacts then move between the
  // group's and the general test's.
  uint64_t epoch() const { return epoch_; }
  uint32_t layers() const { return group_.layers; }
  uint32_t reportsWith() const { return group_.reportsWith; }

  // Ends the group and unmarks its volumes; false when there was none.
  bool Invalidate();
  // Makes the group from `triggers` (the world's volumes, in registration order) when a set
  // qualifies; `inContact(member, partner)` says what was reported so far. True when made.
  template <class InContact>
  bool Build(const std::vector<BoxTrigger*>& triggers, InContact inContact);
  // Before a step: false when the group no longer holds; `moved` when game code moved members.
  bool Check(bool& moved);
  // Moves every member by velocity * dt, as SceneObject::Translate would (inline: every step).
  inline void Move(float dt);
  // True when every partner's bounds are still `bounds(partner, min, max)`.
  template <class Bounds>
  bool PartnersStayed(Bounds bounds) const;
  // all: test every member (a fresh group). moved: some members were moved by game code; they
  // are tested and take their place in height order first, then the rest as usual. The
  // contacts that began and ended are in entered() and left() afterwards, in the order found.
  void Test(bool all, bool moved);
  const std::vector<std::pair<BoxTrigger*, BoxTrigger*>>& entered() const { return entered_; }
  const std::vector<std::pair<BoxTrigger*, BoxTrigger*>>& left() const { return left_; }
  // Calls f(member, partner) for every pair in contact now.
  template <class F>
  void ForEachContact(F f) const;

 private:
  struct Member {
    BoxTrigger* trigger;
    Body* body;
    SceneObject* object;
    Vec2 local;     // the local position this group last wrote or saw
    Vec2 min, max;  // world bounds at the last test
    uint8_t in;     // bit k: in contact with partner k (as reported)
    bool moved;     // moved by game code since the last step (Check saw it)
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
    // nobody else wrote a member's transform, and Check need not look at each.
    uint64_t boardWrites = 0;
  };
  // Build up to the contacts: false when no set qualifies.
  bool Gather(const std::vector<BoxTrigger*>& triggers);
  // Marks the members and partners and makes the group valid.
  void Seal();
  void MemberBounds(Member& m) const;
  // Tests member i against every partner; changed contacts go to entered_ and left_.
  void TestMember(size_t i);
  void MemberContactChanged(Member& m, size_t k, bool now);
  void RecountRuns();
  bool EndsHold() const;

  Group group_;
  const SceneObject* lastParent_ = nullptr;
  uint64_t epoch_ = 0;
  std::vector<std::pair<BoxTrigger*, BoxTrigger*>> entered_, left_;
};

template <class InContact>
bool LockstepGroup::Build(const std::vector<BoxTrigger*>& triggers, InContact inContact) {
  if (!Gather(triggers)) return false;
  // What was reported so far is what the members are in contact with now.
  for (Member& m : group_.members)
    for (size_t k = 0; k < group_.partnerCount; ++k)
      if (inContact(m.trigger, group_.partners[k].trigger)) m.in |= uint8_t(1u << k);
  Seal();
  return true;
}

inline void LockstepGroup::Move(float dt) {
  // x and y side by side: each sum is the same one in both lanes, as Vec2's operators do them
  // one after the other.
  using Lanes = float __attribute__((vector_size(8)));
  if (group_.velocity.x != 0.0f || group_.velocity.y != 0.0f) {
    // What SceneObject::Translate does for each member, with the parent's scale read once.
    const Vec2 delta = group_.velocity * dt;
    const Vec2 ps = group_.parentScale;
    const Vec2 step{ps.x != 0 ? delta.x / ps.x : 0.0f, ps.y != 0 ? delta.y / ps.y : 0.0f};
    // x and y in one add (the same sums, lane by lane), and unrolled: the body is a handful
    // of instructions, and the loop's own were a third of them.
    const Lanes add = {step.x, step.y};
#pragma GCC unroll 4
    for (Member& m : group_.members) {
      m.local = std::bit_cast<Vec2>(std::bit_cast<Lanes>(m.local) + add);
      m.object->SetLocalPosition(m.local);
    }
  }
  group_.boardWrites = SceneObject::watchedWrites(SceneObject::kWatchBoard);
}

template <class Bounds>
bool LockstepGroup::PartnersStayed(Bounds bounds) const {
  for (size_t k = 0; k < group_.partnerCount; ++k) {
    Vec2 mn, mx;
    bounds(*group_.partners[k].trigger, mn, mx);
    if (mn != group_.partners[k].min || mx != group_.partners[k].max) return false;
  }
  return true;
}

template <class F>
void LockstepGroup::ForEachContact(F f) const {
  if (!group_.valid) return;
  for (const Member& m : group_.members)
    for (size_t k = 0; k < group_.partnerCount; ++k)
      if ((m.in >> k) & 1u) f(m.trigger, group_.partners[k].trigger);
}

}  // namespace engine
