#include "engine/PhysicsWorld.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "engine/Physics.h"
#include "engine/SceneObject.h"

namespace engine {

void PhysicsWorld::AddBody(Body* b) {
  MembershipChanged();
  if (std::find(bodies_.begin(), bodies_.end(), b) == bodies_.end()) bodies_.push_back(b);
}
void PhysicsWorld::RemoveBody(Body* b) {
  MembershipChanged();
  // The group holds plain pointers: let go before a member can die.
  if (b->grouped_) InvalidateGroup();
  auto it = std::find(bodies_.begin(), bodies_.end(), b);
  if (it != bodies_.end()) bodies_.erase(it);
}

void PhysicsWorld::AddTrigger(BoxTrigger* t) {
  if (t->registered_) return;
  MembershipChanged();
  t->registered_ = true;
  triggers_.push_back(t);
}

void PhysicsWorld::RemoveTrigger(BoxTrigger* t) {
  if (!t->registered_) return;
  MembershipChanged();
  if (t->grouped_ || t->partner_) InvalidateGroup();
  t->registered_ = false;
  triggers_.erase(std::find(triggers_.begin(), triggers_.end(), t));
  // Report leaving at once, one contact at a time: a handler may remove further contacts
  // (deactivating another volume) while we are here.
  for (;;) {
    auto it = std::find_if(contacts_.begin(), contacts_.end(),
                           [t](const Contact& c) { return c.a.get() == t || c.b.get() == t; });
    if (it == contacts_.end()) break;
    BoxTrigger* other = it->a.get() == t ? it->b.get() : it->a.get();
    contacts_.erase(it);
    if (other && other->isLive()) Notify(*other, *t, false);
  }
}

void PhysicsWorld::SetLockstep(bool on) {
  lockstep_ = on;
  if (!on) InvalidateGroup();
}

// A volume or body that came joins the general test (a new still volume on the group's layers
// is caught there); one of the group's that went ends the group at once.
void PhysicsWorld::MembershipChanged() {
  membershipChanged_ = true;
  looseDirty_ = true;
  stillsDirty_ = true;
  groupRetryIn_ = 0;
}

PhysicsWorld::Contact PhysicsWorld::MakeContact(BoxTrigger* x, BoxTrigger* y) {
  // `a` is the side that hears first; the key only has to be unique per pair.
  const bool swap = (x->body_ && !y->body_) || (!x->body_ == !y->body_ && y->serial_ < x->serial_);
  if (swap) std::swap(x, y);
  const uint32_t lo = std::min(x->handleIndex(), y->handleIndex());
  const uint32_t hi = std::max(x->handleIndex(), y->handleIndex());
  return {x, y, (uint64_t{lo} << 32) | hi};
}

bool PhysicsWorld::Touching(const BoxTrigger* a, const BoxTrigger* b) const {
  for (const auto& c : contacts_)
    if ((c.a.get() == a && c.b.get() == b) || (c.a.get() == b && c.b.get() == a)) return true;
  return false;
}

void PhysicsWorld::Notify(BoxTrigger& self, BoxTrigger& other, bool enter) {
  SceneObject& obj = self.object();
  const auto& comps = obj.components();
  // Index loop: a handler may add components to the object.
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    if (!c->hearsTriggers() || !c->isLive()) continue;
    if (enter)
      c->TriggerEnter(other);
    else
      c->TriggerExit(other);
  }
}

std::vector<PhysicsWorld::Contact>::iterator PhysicsWorld::Find(uint64_t key) {
  auto it = std::lower_bound(contacts_.begin(), contacts_.end(), key,
                             [](const Contact& c, uint64_t k) { return c.key < k; });
  return it != contacts_.end() && it->key == key ? it : contacts_.end();
}

bool PhysicsWorld::Contains(uint64_t key) const {
  auto it = std::lower_bound(contacts_.begin(), contacts_.end(), key,
                             [](const Contact& c, uint64_t k) { return c.key < k; });
  return it != contacts_.end() && it->key == key;
}

// ---------------------------------------------------------------------- the lockstep group

void PhysicsWorld::InvalidateGroup() {
  if (!group_.valid) return;
  for (const Member& m : group_.members) {
    m.trigger->grouped_ = false;
    m.body->grouped_ = false;
  }
  for (size_t k = 0; k < group_.partnerCount; ++k) group_.partners[k].trigger->partner_ = false;
  group_.valid = false;
  group_.members.clear();
  group_.partnerCount = 0;
  looseDirty_ = true;
  ++groupEpoch_;
}

void PhysicsWorld::ListLoose() {
  looseMoving_.clear();
  looseBodies_.clear();
  for (BoxTrigger* t : triggers_)
    if (!t->grouped_ && t->body_) looseMoving_.push_back(t);
  for (Body* b : bodies_)
    if (!b->grouped_) looseBodies_.push_back(b);
  looseDirty_ = false;
}

void PhysicsWorld::MakeStills() {
  stills_.clear();
  stillsForDefault_.clear();
  for (BoxTrigger* t : triggers_) {
    if (!t->enabled() || t->body_) continue;
    Vec2 mn, mx;
    StillBounds(*t, mn, mx);
    const StillVolume sv{
        {mx.x, mx.y, -mn.x, -mn.y}, t->layers_, t->reportsWith_, t, &t->object(), t->handleIndex()};
    stills_.push_back(sv);
    // Marked up to the root: a write to any of these moves the volume.
    for (SceneObject* o = &t->object(); o; o = o->parent())
      o->AddWatchMarks(SceneObject::kWatchStill);
    constexpr uint32_t kDefaultLayers = 1, kDefaultReportsWith = ~0u;
    if ((kDefaultLayers & sv.reportsWith) && (sv.layers & kDefaultReportsWith))
      stillsForDefault_.push_back(sv);
  }
  stillsDirty_ = false;
  stillFields_ = PhysicsFields::volumeWrites();
  stillWrites_ = SceneObject::watchedWrites(SceneObject::kWatchStill);
}

namespace {
// Bit patterns: "the same bits" is what a group needs to know (a NaN that stays is unchanged),
// and folding them with xor and or costs one branch per member instead of one per field.
uint64_t Bits(Vec2 v) {
  return std::bit_cast<uint64_t>(v);
}
uint64_t Bits(const void* p) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}
uint64_t Masks(const BoxTrigger& t) {
  return (uint64_t{t.reportsWith()} << 32) | t.layers();
}
}  // namespace

void PhysicsWorld::StillBounds(const BoxTrigger& t, Vec2& min, Vec2& max) {
  BoxTrigger::KeptBounds& k = t.kept_;
  if (k.depth != 0 && Bits(t.size_) == Bits(k.size) && Bits(t.offset_) == Bits(k.offset)) {
    const SceneObject* o = &t.object();
    size_t d = 0;
    while (o && d < k.depth && o == k.chain[d] && o->transformWrites() == k.writes[d]) {
      o = o->parent();
      ++d;
    }
    if (!o && d == k.depth) {
      min = k.min;
      max = k.max;
      return;
    }
  }
  t.Bounds(min, max);
  size_t d = 0;
  const SceneObject* o = &t.object();
  for (; o && d < BoxTrigger::kKeptDepth; o = o->parent(), ++d) {
    k.chain[d] = o;
    k.writes[d] = o->transformWrites();
  }
  k.depth = o ? 0 : d;  // deeper than kept: made every time
  k.min = min;
  k.max = max;
  k.size = t.size_;
  k.offset = t.offset_;
}

bool PhysicsWorld::CheckGroup(bool& moved) {
  Group& g = group_;
  const SceneObject& parent = *g.parent;
  if (parent.parent() || Bits(parent.localPosition()) != Bits(g.parentLocal) ||
      Bits(parent.localScale()) != Bits(g.parentScale))
    return false;
  // The members' and partners' own fields: only in a step after one of theirs was written (the
  // ground's speed set at the end of the intro, a board resized).
  if (PhysicsFields::groupWrites() != g.fieldWrites) {
    const uint64_t velocity = Bits(g.velocity), size = Bits(g.size), offset = Bits(g.offset),
                   masks = (uint64_t{g.reportsWith} << 32) | g.layers;
    for (const Member& m : g.members) {
      const BoxTrigger& t = *m.trigger;
      const uint64_t changed = (Bits(m.body->velocity_) ^ velocity) | (Bits(t.size_) ^ size) |
                               (Bits(t.offset_) ^ offset) | (Masks(t) ^ masks) |
                               (Bits(t.body_) ^ Bits(m.body));
      if (changed) return false;
    }
    for (size_t k = 0; k < g.partnerCount; ++k) {
      const Partner& p = g.partners[k];
      const BoxTrigger& t = *p.trigger;
      if (t.body_ || t.layers_ != p.layers || t.reportsWith_ != p.reportsWith) return false;
    }
    g.fieldWrites = PhysicsFields::groupWrites();
  }
  // Every board's transform is as the group left it unless someone wrote one since (a board
  // that wrapped: about one step in fifteen in a run).
  g.soleMoved = -1;
  const uint64_t others = SceneObject::watchedWrites(SceneObject::kWatchBoard) - g.boardWrites;
  if (others == 0) return true;
  const uint64_t scale = Bits(g.scale), parentBits = Bits(&parent);
  // One write since the group's own, and the lowest board moved: that was the write, so no other
  // member can have been touched (a board that wrapped: the other boards need no look).
  if (others == 1 && !g.members.empty()) {
    Member& m = g.members.front();
    const SceneObject& o = *m.object;
    if ((Bits(o.localScale()) ^ scale) | (Bits(o.parent()) ^ parentBits)) return false;
    if (Bits(o.localPosition()) != Bits(m.local)) {
      m.local = o.localPosition();
      m.moved = true;
      moved = true;
      g.soleMoved = 0;
      return true;
    }
  }
  for (Member& m : g.members) {
    const SceneObject& o = *m.object;
    if ((Bits(o.localScale()) ^ scale) | (Bits(o.parent()) ^ parentBits)) return false;
    // Moved by game code (a board that wrapped): it stays, and the step tests it again.
    if (Bits(o.localPosition()) != Bits(m.local)) {
      m.local = o.localPosition();
      m.moved = true;
      moved = true;
    }
  }
  return true;
}

inline void PhysicsWorld::MemberBounds(Member& m) const {
  // BoxTrigger::Bounds for a child of a root object, with the parent's part read once.
  const Group& g = group_;
  const Vec2 position = g.parentLocal + Vec2::Scale(m.local, g.parentScale);
  const Vec2 centre = position + g.scaledOffset;
  m.min = centre - g.half;
  m.max = centre + g.half;
}

void PhysicsWorld::BuildGroup() {
  // Candidates: volumes with a body moving along y only, on a child of a root object. The
  // class of the first candidate that has kMinGroup members wins (in practice: the ground).
  auto sameClass = [](const BoxTrigger& x, const BoxTrigger& y) {
    return x.object().parent() == y.object().parent() && x.body_->velocity_ == y.body_->velocity_ &&
           x.size_ == y.size_ && x.offset_ == y.offset_ &&
           x.object().localScale() == y.object().localScale() && x.layers_ == y.layers_ &&
           x.reportsWith_ == y.reportsWith_;
  };
  auto candidate = [](const BoxTrigger* t) {
    if (!t->enabled() || !t->body_ || t->body_->velocity_.x != 0.0f) return false;
    const SceneObject* p = t->object().parent();
    return p && !p->parent();
  };
  const size_t n = triggers_.size();
  const BoxTrigger* leader = nullptr;
  auto tryLeader = [&](size_t i) {
    const BoxTrigger* t = triggers_[i];
    size_t count = 1;
    for (size_t j = i + 1; j < n; ++j)
      if (candidate(triggers_[j]) && sameClass(*t, *triggers_[j])) ++count;
    if (count >= kMinGroup) leader = t;
  };
  // The last group's parent first: the same boards usually form the group again. (The pointer
  // is only compared, never followed.)
  for (size_t i = 0; i < n && lastGroupParent_; ++i)
    if (triggers_[i]->object().parent() == lastGroupParent_ && candidate(triggers_[i])) {
      tryLeader(i);
      break;
    }
  for (size_t i = 0; i + kMinGroup <= n && !leader; ++i)
    if (candidate(triggers_[i])) tryLeader(i);
  lastGroupParent_ = leader ? leader->object().parent() : nullptr;
  if (!leader) return;

  Group& g = group_;
  g.members.clear();
  g.partnerCount = 0;
  g.parent = leader->object().parent();
  g.parentLocal = g.parent->localPosition();
  g.parentScale = g.parent->localScale();
  g.velocity = leader->body_->velocity_;
  g.size = leader->size_;
  g.offset = leader->offset_;
  g.scale = leader->object().localScale();
  g.layers = leader->layers_;
  g.reportsWith = leader->reportsWith_;
  g.worldScale = Vec2::Scale(g.parentScale, g.scale);
  g.half = {std::abs(g.size.x * g.worldScale.x) * 0.5f, std::abs(g.size.y * g.worldScale.y) * 0.5f};
  g.scaledOffset = Vec2::Scale(g.offset, g.worldScale);
  for (size_t i = 0; i < n; ++i) {
    BoxTrigger* t = triggers_[i];
    if (t != leader && !(candidate(t) && sameClass(*leader, *t))) continue;
    Member m{t, t->body_, &t->object(), t->object().localPosition(), {}, {}, 0, false};
    MemberBounds(m);
    g.members.push_back(m);
  }
  std::sort(g.members.begin(), g.members.end(), [](const Member& x, const Member& y) {
    return x.min.y < y.min.y || (x.min.y == y.min.y && x.object < y.object);
  });
  auto fail = [&g] {
    g.members.clear();
    g.partnerCount = 0;
  };
  // One volume per object: the body moves the object once.
  for (size_t i = 1; i < g.members.size(); ++i)
    if (g.members[i].object == g.members[i - 1].object) return fail();

  // Partners: every still volume whose layers meet the group's. Each must span all members
  // across x (then only y decides) or none (then it never meets them).
  for (BoxTrigger* s : triggers_) {
    if (!s->enabled() || s->body_ || !(g.layers & s->reportsWith_) || !(s->layers_ & g.reportsWith))
      continue;
    Vec2 mn, mx;
    s->Bounds(mn, mx);
    size_t across = 0;
    for (const Member& m : g.members) across += m.min.x < mx.x && mn.x < m.max.x;
    if (across == 0) continue;
    if (across != g.members.size() || g.partnerCount == kMaxPartners) return fail();
    g.partners[g.partnerCount++] = {s, mn, mx, s->layers_, s->reportsWith_, 0, 0, false};
  }
  // What was reported so far is what the members are in contact with now.
  for (Member& m : g.members)
    for (size_t k = 0; k < g.partnerCount; ++k)
      if (Contains(MakeContact(m.trigger, g.partners[k].trigger).key)) m.in |= uint8_t(1u << k);
  for (Member& m : g.members) {
    m.trigger->grouped_ = true;
    m.body->grouped_ = true;
    m.object->AddWatchMarks(SceneObject::kWatchBoard);
  }
  for (size_t k = 0; k < g.partnerCount; ++k) g.partners[k].trigger->partner_ = true;
  // The fields were read just now: the next step reads them only after another write.
  g.fieldWrites = PhysicsFields::groupWrites();
  g.boardWrites = SceneObject::watchedWrites(SceneObject::kWatchBoard);
  g.valid = true;
  ++groupEpoch_;
  looseDirty_ = true;
}

// Out of line: a contact changes in a few steps in a hundred, and TestMember stays small
// enough to be inlined into TestGroup's walks.
void PhysicsWorld::MemberContactChanged(Member& m, size_t k, bool now) {
  m.in ^= uint8_t(1u << k);
  (now ? scratchEnter_ : scratchExit_)
      .push_back(MakeContact(m.trigger, group_.partners[k].trigger));
}

inline void PhysicsWorld::TestMember(size_t i) {
  Member& m = group_.members[i];
  MemberBounds(m);
  for (size_t k = 0; k < group_.partnerCount; ++k) {
    const Partner& p = group_.partners[k];
    // x overlaps by construction; the same comparisons as the general test.
    const bool now = m.min.y < p.max.y && p.min.y < m.max.y;
    if (now != (((m.in >> k) & 1u) != 0)) MemberContactChanged(m, k, now);
  }
}

void PhysicsWorld::RecountRuns() {
  const auto count = static_cast<uint32_t>(group_.members.size());
  for (size_t k = 0; k < group_.partnerCount; ++k) {
    Partner& p = group_.partners[k];
    uint32_t lo = count, hi = 0, in = 0;
    for (uint32_t i = 0; i < count; ++i)
      if ((group_.members[i].in >> k) & 1u) {
        lo = std::min(lo, i);
        hi = i + 1;
        ++in;
      }
    p.run = in > 0 && hi - lo == in;
    p.lo = lo;
    p.hi = hi;
  }
}

// Most steps no board crosses an edge of a partner: each run's ends are still in and their
// outer neighbours still out. That is asked of their bottoms and tops alone (the sums of
// MemberBounds, in y), without touching the members; when it holds, the walks below would
// test those same four members, find nothing changed and leave every run as it is.
void PhysicsWorld::ShiftRuns() {
  const auto count = static_cast<uint32_t>(group_.members.size());
  const uint8_t now = group_.members[count - 1].in;
  for (size_t k = 0; k < group_.partnerCount; ++k) {
    Partner& p = group_.partners[k];
    if (!p.run) return RecountRuns();  // not one run: count from every member
    // [lo, hi) without the old lowest member (in the run only when lo was 0), one place down.
    uint32_t lo = p.lo == 0 ? 1 : p.lo, hi = p.hi;
    if (lo < hi) {
      --lo;
      --hi;
    } else {
      lo = count;
      hi = 0;
    }
    const bool in = lo < hi;
    p.run = in;
    if ((now >> k) & 1u) {
      if (!in) {
        lo = count - 1;
        p.run = true;
      } else if (hi != count - 1) {
        p.run = false;  // members [lo, hi) and the top one: not neighbours
      }
      hi = count;
    }
    p.lo = lo;
    p.hi = hi;
  }
#ifndef NDEBUG
  // The same as counting from every member.
  Partner kept[kMaxPartners];
  std::copy(group_.partners, group_.partners + group_.partnerCount, kept);
  RecountRuns();
  for (size_t k = 0; k < group_.partnerCount; ++k) {
    const Partner& a = kept[k];
    const Partner& b = group_.partners[k];
    if (a.lo != b.lo || a.hi != b.hi || a.run != b.run) std::abort();
  }
#endif
}

bool PhysicsWorld::EndsHold() const {
  const Group& g = group_;
  const std::vector<Member>& ms = g.members;
  const size_t count = ms.size();
  for (size_t k = 0; k < g.partnerCount; ++k) {
    const Partner& p = g.partners[k];
    if (!p.run) return false;
    auto in = [&g, &ms, &p](size_t i) {
      const float centre = (g.parentLocal.y + ms[i].local.y * g.parentScale.y) + g.scaledOffset.y;
      return centre - g.half.y < p.max.y && p.min.y < centre + g.half.y;
    };
    if ((p.lo > 0 && in(p.lo - 1)) || !in(p.lo) || (p.hi < count && in(p.hi)) || !in(p.hi - 1))
      return false;
  }
  return true;
}

void PhysicsWorld::TestGroup(bool all, bool moved) {
  const size_t count = group_.members.size();
  std::vector<Member>& ms = group_.members;
  if (moved && !all) {
    // A board that wrapped jumped from one end of the order to the other. Test the ones that
    // moved and put them in their places (the others keep their order: they all moved by the
    // same step); the runs are counted again, and one that a move broke sends all to the full
    // test below. Then the ends, as in any step. The order is found from this step's bounds of
    // every member: one tested long ago holds bounds from then, and the wrapped board would be
    // measured against where the others were.
    // Only the bottoms decide the order, so the others get only theirs (the same sums as
    // MemberBounds, in y).
    const Group& g = group_;
    auto bottom = [&g, &ms](size_t i) {
      return (g.parentLocal.y + ms[i].local.y * g.parentScale.y + g.scaledOffset.y) - g.half.y;
    };
    if (group_.soleMoved == 0 && count > 1) {
      // The usual wrap: the lowest board went to the top. The others are in height order, so one
      // compare with the highest says it belongs above them all (else the walk below finds its
      // place, as for any board); only the bottoms it is compared with are worked out.
      TestMember(0);
      const Member m = ms[0];
      size_t to = 0;
      if (bottom(count - 1) < m.min.y)
        to = count - 1;
      else
        while (to + 1 < count && bottom(to + 1) < m.min.y) ++to;
      if (to > 0) std::move(ms.begin() + 1, ms.begin() + to + 1, ms.begin());
      ms[to] = m;
      ms[to].moved = false;
      if (to == count - 1)
        ShiftRuns();
      else
        RecountRuns();
      moved = false;
    }
  }
  if (moved && !all) {
    const Group& g = group_;
    size_t movedCount = 0, movedAt = 0;
    for (size_t i = 0; i < count; ++i) {
      if (ms[i].moved) {
        TestMember(i);
        ++movedCount;
        movedAt = i;
      } else {
        ms[i].min.y =
            (g.parentLocal.y + ms[i].local.y * g.parentScale.y + g.scaledOffset.y) - g.half.y;
      }
    }
    if (movedCount == 1) {
      // One board wrapped (the usual case): it moves straight to its place, the boards it passes
      // shift by one, and the order is the one the insertion sort below makes.
      const Member m = ms[movedAt];
      size_t to = movedAt;
      while (to > 0 && m.min.y < ms[to - 1].min.y) --to;
      if (to == movedAt)
        while (to + 1 < count && ms[to + 1].min.y < m.min.y) ++to;
      if (to < movedAt)
        std::move_backward(ms.begin() + to, ms.begin() + movedAt, ms.begin() + movedAt + 1);
      else if (to > movedAt)
        std::move(ms.begin() + movedAt + 1, ms.begin() + to + 1, ms.begin() + movedAt);
      ms[to] = m;
    } else {
      for (size_t i = 1; i < count; ++i)
        for (size_t j = i; j > 0 && ms[j].min.y < ms[j - 1].min.y; --j) std::swap(ms[j], ms[j - 1]);
    }
    RecountRuns();
  }
  if (moved)
    for (Member& m : ms) m.moved = false;
  if (!all && EndsHold()) return;
  if (!all) {
    // Members sorted by height, all of one height, all moved by the same step: the members a
    // partner overlaps are one run of neighbours (those whose bottom lies in one interval),
    // which can only grow or shrink at its ends. So each end is walked while its member's
    // contact changed: out past the run while the next one is in, in while the end one is out.
    // When the ends hold, that is two or four tests; a board entering or leaving adds one.
    auto in = [&ms](size_t i, size_t k) { return ((ms[i].in >> k) & 1u) != 0; };
    for (size_t k = 0; k < group_.partnerCount; ++k) {
      Partner& p = group_.partners[k];
      if (!p.run) {
        all = true;
        break;
      }
      size_t lo = p.lo, hi = p.hi;
      for (; lo > 0; --lo) {
        TestMember(lo - 1);
        if (!in(lo - 1, k)) break;
      }
      for (; lo < hi; ++lo) {
        TestMember(lo);
        if (in(lo, k)) break;
      }
      for (; hi < count; ++hi) {
        TestMember(hi);
        if (!in(hi, k)) break;
      }
      for (; hi > lo; --hi) {
        TestMember(hi - 1);
        if (in(hi - 1, k)) break;
      }
      p.lo = static_cast<uint32_t>(lo);
      p.hi = static_cast<uint32_t>(hi);
      p.run = lo < hi;  // none left: the next step counts again from every member
    }
  }
  if (!all) return;
  for (size_t i = 0; i < count; ++i) TestMember(i);
  // Moved members take their place in height order again (the contact bits go with them).
  for (size_t i = 1; i < count; ++i)
    for (size_t j = i; j > 0 && ms[j].min.y < ms[j - 1].min.y; --j) std::swap(ms[j], ms[j - 1]);
  RecountRuns();
}

// ---------------------------------------------------------------------- the step

namespace {
// x and y side by side: each sum below is the same one in both lanes, as Vec2's operators do
// them one after the other.
using Lanes = float __attribute__((vector_size(8)));
using LaneBits = uint32_t __attribute__((vector_size(8)));

// The general test's view of a moving volume: its min.x, min.y, -max.x, -max.y (see
// StillVolume), from BoxTrigger::Bounds bit for bit (the same sums in the same order as
// SceneObject::WorldTransform), without its calls for a volume on a root object or a child of
// one: every obstacle is a root.
void MovingEdges(const BoxTrigger& t, float* edges) {
  const SceneObject& o = t.object();
  const SceneObject* p = o.parent();
  Lanes position, s;
  if (!p) {
    position = std::bit_cast<Lanes>(o.localPosition());
    s = std::bit_cast<Lanes>(o.localScale());
  } else if (!p->parent()) {
    const Lanes ps = std::bit_cast<Lanes>(p->localScale());
    position =
        std::bit_cast<Lanes>(p->localPosition()) + std::bit_cast<Lanes>(o.localPosition()) * ps;
    s = ps * std::bit_cast<Lanes>(o.localScale());
  } else {
    Vec2 mn, mx;
    t.Bounds(mn, mx);
    edges[0] = mn.x;
    edges[1] = mn.y;
    edges[2] = -mx.x;
    edges[3] = -mx.y;
    return;
  }
  const Lanes scaled = std::bit_cast<Lanes>(t.size()) * s;
  const Lanes half =
      std::bit_cast<Lanes>(std::bit_cast<LaneBits>(scaled) & 0x7fffffffu) * 0.5f;  // std::abs
  const Lanes centre = position + std::bit_cast<Lanes>(t.offset()) * s;
  const Lanes min = centre - half, negatedMax = -(centre + half);
  std::memcpy(edges, &min, sizeof min);
  std::memcpy(edges + 2, &negatedMax, sizeof negatedMax);
}

// SceneObject::Translate, bit for bit, without the call for a root object.
void Move(SceneObject& o, Vec2 delta) {
  if (o.parent())
    o.Translate(delta);
  else
    o.SetLocalPosition(o.localPosition() + delta);
}

uint64_t PairKey(uint32_t x, uint32_t y) {
  return x < y ? (uint64_t{x} << 32) | y : (uint64_t{y} << 32) | x;
}

// All four of a < b: a moving box's min.x, min.y, -max.x, -max.y against a still volume's
// edges (see StillVolume).
bool AllBelow(const float* a, const float* b) {
#if defined(__SSE__)
  return _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(a), _mm_load_ps(b))) == 0xF;
#else
  return a[0] < b[0] && a[1] < b[1] && a[2] < b[2] && a[3] < b[3];
#endif
}
}  // namespace

void PhysicsWorld::Step(float dt) {
  bool groupMoved = false;
  if (group_.valid && !CheckGroup(groupMoved)) InvalidateGroup();
  // A volume's body, size, offset or layers changed: the lists are made again.
  if (PhysicsFields::volumeWrites() != stillFields_) {
    stillsDirty_ = true;
    looseDirty_ = true;
  }

  if (looseDirty_) ListLoose();
  for (Body* b : looseBodies_)
    if (b->velocity_.x != 0.0f || b->velocity_.y != 0.0f) Move(b->object(), b->velocity_ * dt);
  if (group_.valid) {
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

  // After the moves: a body may carry a still volume's ancestor.
  const bool stillsNew =
      stillsDirty_ || SceneObject::watchedWrites(SceneObject::kWatchStill) != stillWrites_;
  if (stillsNew) {
    MakeStills();
    // A partner that moved (or was moved) may no longer span the members: make the group
    // again.
    for (size_t k = 0; group_.valid && k < group_.partnerCount; ++k) {
      Vec2 mn, mx;
      StillBounds(*group_.partners[k].trigger, mn, mx);
      if (mn != group_.partners[k].min || mx != group_.partners[k].max) InvalidateGroup();
    }
  }

  scratchEnter_.clear();
  scratchExit_.clear();
  bool groupFresh = false;
  if (groupRetryIn_ > 0) --groupRetryIn_;
  if (!group_.valid && lockstep_ && triggers_.size() >= kMinGroup && groupRetryIn_ == 0) {
    BuildGroup();
    groupFresh = group_.valid;
    if (!group_.valid) groupRetryIn_ = kGroupRetrySteps;  // until a volume comes or goes
  }
  // A still volume that came, or took the group's layers, since the group was made: its
  // members join the general test. Only a new list or a new group can hold one.
  if (group_.valid && (stillsNew || groupFresh))
    for (const StillVolume& sv : stills_)
      if (!sv.trigger->partner_ && (group_.layers & sv.reportsWith) &&
          (sv.layers & group_.reportsWith)) {
        InvalidateGroup();
        groupFresh = false;
        break;
      }

  // Overlaps now, among active volumes where at least one side has a body, leaving out the
  // group's members. Each pair costs four comparisons; the still volumes sit side by side with
  // their layers, so the inner loop reads no trigger until a pair overlaps. The pairs go to a
  // list long enough for every pair (it only ever grows), then are compared with the last
  // step's.
  if (looseDirty_) ListLoose();
  if (const size_t most = looseMoving_.size() * stills_.size(); found_.size() < most)
    found_.resize(most);
  Found* out = found_.data();
  auto pairs = [&out](BoxTrigger* a, const float* edges, const std::vector<StillVolume>& stills,
                      bool testLayers) {
    const uint32_t layers = a->layers_, reportsWith = a->reportsWith_, index = a->handleIndex();
    const SceneObject* object = &a->object();
    for (const StillVolume& sv : stills) {
      if (testLayers && (!(layers & sv.reportsWith) || !(sv.layers & reportsWith))) continue;
      if (!AllBelow(edges, sv.edges) || object == sv.object) continue;
      *out++ = {a, sv.trigger, PairKey(index, sv.index)};
    }
  };
  for (BoxTrigger* a : looseMoving_) {
    if (!a->enabled()) continue;
    alignas(16) float edges[4];
    MovingEdges(*a, edges);
    if (a->layers_ == 1u && a->reportsWith_ == ~0u)
      pairs(a, edges, stillsForDefault_, false);
    else
      pairs(a, edges, stills_, true);
  }
  const auto foundBegin = found_.begin(), foundEnd = found_.begin() + (out - found_.data());
  bool generalSame = !membershipChanged_ && size_t(foundEnd - foundBegin) == lastKeys_.size() &&
                     std::equal(foundBegin, foundEnd, lastKeys_.begin(),
                                [](const Found& f, uint64_t key) { return f.key == key; });
  if (group_.valid) TestGroup(groupFresh, groupMoved);

  // Most steps change nothing: the same pairs in the same order as the last step, no volume
  // came or went in between, and the group's runs kept their ends. Then there is nothing to
  // report.
  if (generalSame && scratchEnter_.empty() && scratchExit_.empty()) return;

  if (!generalSame && !membershipChanged_ && groupEpoch_ == lastKeysEpoch_) {
    // Only pairs came and went (an obstacle entering a lane or the zone): contacts_ holds the
    // last step's general pairs and the group's, so the general enters and exits are the
    // differences between this step's pairs and the last step's, a handful each way; the
    // group's were listed by TestGroup. Exits keep the contact as it was made.
    for (auto f = foundBegin; f != foundEnd; ++f)
      if (std::find(lastKeys_.begin(), lastKeys_.end(), f->key) == lastKeys_.end())
        scratchEnter_.push_back(MakeContact(f->moving, f->still));
    for (const uint64_t key : lastKeys_) {
      if (std::any_of(foundBegin, foundEnd, [key](const Found& f) { return f.key == key; }))
        continue;
      if (auto it = Find(key); it != contacts_.end()) scratchExit_.push_back(*it);
    }
    lastKeys_.clear();
    for (auto f = foundBegin; f != foundEnd; ++f) lastKeys_.push_back(f->key);
    generalSame = true;
  }
  if (generalSame) {
    // The changes are listed: the group's by TestGroup, the general ones just above.
    std::sort(scratchEnter_.begin(), scratchEnter_.end());
    std::sort(scratchExit_.begin(), scratchExit_.end());
    for (const Contact& c : scratchExit_)
      if (auto it = Find(c.key); it != contacts_.end()) contacts_.erase(it);
  } else {
    membershipChanged_ = false;
    lastKeysEpoch_ = groupEpoch_;
    lastKeys_.clear();
    scratchNow_.clear();
    for (auto f = foundBegin; f != foundEnd; ++f) {
      lastKeys_.push_back(f->key);
      scratchNow_.push_back(MakeContact(f->moving, f->still));
    }
    // Everything in contact now: the general pairs and the group's.
    if (group_.valid)
      for (const Member& m : group_.members)
        for (size_t k = 0; k < group_.partnerCount; ++k)
          if ((m.in >> k) & 1u)
            scratchNow_.push_back(MakeContact(m.trigger, group_.partners[k].trigger));
    std::sort(scratchNow_.begin(), scratchNow_.end());
    scratchEnter_.clear();
    scratchExit_.clear();
    std::set_difference(scratchNow_.begin(), scratchNow_.end(), contacts_.begin(), contacts_.end(),
                        std::back_inserter(scratchEnter_));
    std::set_difference(contacts_.begin(), contacts_.end(), scratchNow_.begin(), scratchNow_.end(),
                        std::back_inserter(scratchExit_));
    // Keep what still overlaps; enters join when they are reported.
    auto keep = std::set_intersection(contacts_.begin(), contacts_.end(), scratchNow_.begin(),
                                      scratchNow_.end(), contacts_.begin());
    contacts_.erase(keep, contacts_.end());
  }
  Report();
}

void PhysicsWorld::Report() {
  for (size_t i = 0; i < scratchExit_.size(); ++i) {
    Contact c = scratchExit_[i];
    BoxTrigger* a = c.a.get();
    BoxTrigger* b = c.b.get();
    if (a && a->isLive()) Notify(*a, *b, false);
    a = c.a.get();
    b = c.b.get();
    if (a && b && b->isLive()) Notify(*b, *a, false);
  }
  for (size_t i = 0; i < scratchEnter_.size(); ++i) {
    Contact c = scratchEnter_[i];
    BoxTrigger* a = c.a.get();
    BoxTrigger* b = c.b.get();
    if (!a || !b || !a->registered_ || !b->registered_) continue;
    contacts_.insert(std::upper_bound(contacts_.begin(), contacts_.end(), c), c);
    Notify(*a, *b, true);
    a = c.a.get();
    b = c.b.get();
    // The first side's handler may have deactivated either volume; then the contact is gone.
    if (a && b && a->registered_ && b->registered_ && b->isLive()) Notify(*b, *a, true);
  }
}

void PhysicsWorld::Clear() {
  InvalidateGroup();
  for (BoxTrigger* t : triggers_) t->registered_ = false;
  triggers_.clear();
  bodies_.clear();
  contacts_.clear();
  lastKeys_.clear();
  stills_.clear();
  stillsForDefault_.clear();
  membershipChanged_ = true;
  looseDirty_ = true;
  stillsDirty_ = true;
}

}  // namespace engine
