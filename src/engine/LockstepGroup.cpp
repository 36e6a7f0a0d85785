#include "engine/LockstepGroup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/Physics.h"
#include "engine/SceneObject.h"

namespace engine {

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

bool LockstepGroup::Invalidate() {
  if (!group_.valid) return false;
  for (const Member& m : group_.members) {
    m.trigger->grouped_ = false;
    m.body->grouped_ = false;
  }
  for (size_t k = 0; k < group_.partnerCount; ++k) group_.partners[k].trigger->partner_ = false;
  group_.valid = false;
  group_.members.clear();
  group_.partnerCount = 0;
  ++epoch_;
  return true;
}

bool LockstepGroup::Check(bool& moved) {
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
  if (SceneObject::watchedWrites(SceneObject::kWatchBoard) == g.boardWrites) return true;
  const uint64_t scale = Bits(g.scale), parentBits = Bits(&parent);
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

inline void LockstepGroup::MemberBounds(Member& m) const {
  // BoxTrigger::Bounds for a child of a root object, with the parent's part read once.
  const Group& g = group_;
  const Vec2 position = g.parentLocal + Vec2::Scale(m.local, g.parentScale);
  const Vec2 centre = position + g.scaledOffset;
  m.min = centre - g.half;
  m.max = centre + g.half;
}

bool LockstepGroup::Gather(const std::vector<BoxTrigger*>& triggers) {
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
  const size_t n = triggers.size();
  const BoxTrigger* leader = nullptr;
  auto tryLeader = [&](size_t i) {
    const BoxTrigger* t = triggers[i];
    size_t count = 1;
    for (size_t j = i + 1; j < n; ++j)
      if (candidate(triggers[j]) && sameClass(*t, *triggers[j])) ++count;
    if (count >= kMinGroup) leader = t;
  };
  // The last group's parent first: the same boards usually form the group again. (The pointer
  // is only compared, never followed.)
  for (size_t i = 0; i < n && lastParent_; ++i)
    if (triggers[i]->object().parent() == lastParent_ && candidate(triggers[i])) {
      tryLeader(i);
      break;
    }
  for (size_t i = 0; i + kMinGroup <= n && !leader; ++i)
    if (candidate(triggers[i])) tryLeader(i);
  lastParent_ = leader ? leader->object().parent() : nullptr;
  if (!leader) return false;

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
    BoxTrigger* t = triggers[i];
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
    return false;
  };
  // One volume per object: the body moves the object once.
  for (size_t i = 1; i < g.members.size(); ++i)
    if (g.members[i].object == g.members[i - 1].object) return fail();

  // Partners: every still volume whose layers meet the group's. Each must span all members
  // across x (then only y decides) or none (then it never meets them).
  for (BoxTrigger* s : triggers) {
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
  return true;
}

void LockstepGroup::Seal() {
  Group& g = group_;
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
  ++epoch_;
}

// Out of line: a contact changes in a few steps in a hundred, and TestMember stays small
// enough to be inlined into TestGroup's walks.
void LockstepGroup::MemberContactChanged(Member& m, size_t k, bool now) {
  m.in ^= uint8_t(1u << k);
  (now ? entered_ : left_).emplace_back(m.trigger, group_.partners[k].trigger);
}

inline void LockstepGroup::TestMember(size_t i) {
  Member& m = group_.members[i];
  MemberBounds(m);
  for (size_t k = 0; k < group_.partnerCount; ++k) {
    const Partner& p = group_.partners[k];
    // x overlaps by construction; the same comparisons as the general test.
    const bool now = m.min.y < p.max.y && p.min.y < m.max.y;
    if (now != (((m.in >> k) & 1u) != 0)) MemberContactChanged(m, k, now);
  }
}

void LockstepGroup::RecountRuns() {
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
bool LockstepGroup::EndsHold() const {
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

void LockstepGroup::Test(bool all, bool moved) {
  entered_.clear();
  left_.clear();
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

}  // namespace engine
