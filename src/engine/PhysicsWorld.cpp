#include "engine/PhysicsWorld.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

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
    if (!c->isLive()) continue;
    if (enter)
      c->TriggerEnter(other);
    else
      c->TriggerExit(other);
  }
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
}

void PhysicsWorld::ListLoose() {
  looseTriggers_.clear();
  looseBodies_.clear();
  for (BoxTrigger* t : triggers_)
    if (!t->grouped_) looseTriggers_.push_back(t);
  for (Body* b : bodies_)
    if (!b->grouped_) looseBodies_.push_back(b);
  looseDirty_ = false;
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
  // The members' and partners' own fields: only in a step after one such field was written
  // somewhere (an obstacle entering a lane, a volume made), a few steps in a hundred.
  if (PhysicsFields::writes() != g.fieldWrites) {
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
    g.fieldWrites = PhysicsFields::writes();
  }
  const uint64_t scale = Bits(g.scale), parentBits = Bits(&parent);
  for (Member& m : g.members) {
    const SceneObject& o = *m.object;
    // Its transform is as the group left it unless someone wrote it since.
    if (o.transformWrites() == m.writes) continue;
    if ((Bits(o.localScale()) ^ scale) | (Bits(o.parent()) ^ parentBits)) return false;
    m.writes = o.transformWrites();
    // Moved by game code (a board that wrapped): it stays, and the step tests it again.
    if (Bits(o.localPosition()) != Bits(m.local)) {
      m.local = o.localPosition();
      m.moved = true;
      moved = true;
    }
  }
  return true;
}

void PhysicsWorld::MemberBounds(Member& m) const {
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
    Member m{t, t->body_, &t->object(), t->object().localPosition(), {}, {}, 0, false, 0};
    m.writes = t->object().transformWrites();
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
  }
  for (size_t k = 0; k < g.partnerCount; ++k) g.partners[k].trigger->partner_ = true;
  // The fields were read just now: the next step reads them only after another write.
  g.fieldWrites = PhysicsFields::writes();
  g.valid = true;
  looseDirty_ = true;
}

void PhysicsWorld::TestMember(size_t i) {
  Member& m = group_.members[i];
  MemberBounds(m);
  for (size_t k = 0; k < group_.partnerCount; ++k) {
    const Partner& p = group_.partners[k];
    // x overlaps by construction; the same comparisons as the general test.
    const bool now = m.min.y < p.max.y && p.min.y < m.max.y;
    const bool was = (m.in >> k) & 1u;
    if (now == was) continue;
    m.in ^= uint8_t(1u << k);
    (now ? scratchEnter_ : scratchExit_).push_back(MakeContact(m.trigger, p.trigger));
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
    for (size_t i = 0; i < count; ++i) {
      if (ms[i].moved)
        TestMember(i);
      else
        MemberBounds(ms[i]);
    }
    for (size_t i = 1; i < count; ++i)
      for (size_t j = i; j > 0 && ms[j].min.y < ms[j - 1].min.y; --j) std::swap(ms[j], ms[j - 1]);
    RecountRuns();
  }
  if (moved)
    for (Member& m : ms) m.moved = false;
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

void PhysicsWorld::Step(float dt) {
  bool groupMoved = false;
  if (group_.valid && !CheckGroup(groupMoved)) InvalidateGroup();

  if (looseDirty_) ListLoose();
  for (Body* b : looseBodies_)
    if (b->velocity_.x != 0.0f || b->velocity_.y != 0.0f) b->object().Translate(b->velocity_ * dt);
  if (group_.valid && (group_.velocity.x != 0.0f || group_.velocity.y != 0.0f)) {
    // What SceneObject::Translate does for each member, with the parent's scale read once.
    const Vec2 delta = group_.velocity * dt;
    const Vec2 ps = group_.parentScale;
    const Vec2 step{ps.x != 0 ? delta.x / ps.x : 0.0f, ps.y != 0 ? delta.y / ps.y : 0.0f};
    for (Member& m : group_.members) {
      m.local += step;
      m.object->SetLocalPosition(m.local);
      m.writes = m.object->transformWrites();
    }
  }
  // A partner that moved (or was moved) may no longer span the members: make the group again.
  for (size_t k = 0; group_.valid && k < group_.partnerCount; ++k) {
    Vec2 mn, mx;
    StillBounds(*group_.partners[k].trigger, mn, mx);
    if (mn != group_.partners[k].min || mx != group_.partners[k].max) InvalidateGroup();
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

  // Overlaps now, among active volumes where at least one side has a body, leaving out the
  // group's members. Bounds are computed once per volume; then each pair costs four comparisons.
  for (;;) {
    if (looseDirty_) ListLoose();
    const size_t n = looseTriggers_.size();
    bounds_.resize(n);
    moving_.clear();
    statics_.clear();
    bool newPartner = false;
    for (size_t i = 0; i < n; ++i) {
      BoxTrigger* t = looseTriggers_[i];
      if (!t->enabled()) continue;
      Bounds& b = bounds_[i];
      b.enabled = true;
      if (t->body_) {
        t->Bounds(b.min, b.max);
        moving_.push_back(i);
        continue;
      }
      StillBounds(*t, b.min, b.max);
      statics_.push_back({b.min, b.max, t->layers_, t->reportsWith_, t});
      // A still volume that came, or took the group's layers, since the group was made.
      newPartner |= group_.valid && !t->partner_ && (group_.layers & t->reportsWith_) &&
                    (t->layers_ & group_.reportsWith);
    }
    if (!newPartner) break;
    InvalidateGroup();  // its members join the general test
    groupFresh = false;
  }
  scratchNow_.clear();
  // The still volumes sit side by side in one array with their layers, so the inner loop reads
  // no trigger until a pair overlaps.
  for (size_t i : moving_) {
    BoxTrigger* a = looseTriggers_[i];
    const Bounds& ba = bounds_[i];
    const uint32_t layers = a->layers_, reportsWith = a->reportsWith_;
    for (const StaticVolume& sv : statics_) {
      if (!(layers & sv.reportsWith) || !(sv.layers & reportsWith)) continue;
      if (!(ba.min.x < sv.max.x && sv.min.x < ba.max.x && ba.min.y < sv.max.y &&
            sv.min.y < ba.max.y))
        continue;
      if (&a->object() == &sv.trigger->object()) continue;
      scratchNow_.push_back(MakeContact(a, sv.trigger));
    }
  }
  if (group_.valid) TestGroup(groupFresh, groupMoved);

  // Most steps change nothing: the same pairs in the same order as the last step, no volume
  // came or went in between, and the group's runs kept their ends. Then there is nothing to
  // report.
  const bool generalSame =
      !membershipChanged_ && scratchNow_.size() == lastNow_.size() &&
      std::equal(scratchNow_.begin(), scratchNow_.end(), lastNow_.begin(),
                 [](const Contact& x, const Contact& y) { return x.key == y.key; });
  if (generalSame && scratchEnter_.empty() && scratchExit_.empty()) return;

  if (generalSame) {
    // Only the group's contacts changed, and TestGroup listed them.
    std::sort(scratchEnter_.begin(), scratchEnter_.end());
    std::sort(scratchExit_.begin(), scratchExit_.end());
    for (const Contact& c : scratchExit_) {
      auto it = std::lower_bound(contacts_.begin(), contacts_.end(), c);
      if (it != contacts_.end() && it->key == c.key) contacts_.erase(it);
    }
  } else {
    membershipChanged_ = false;
    lastNow_.assign(scratchNow_.begin(), scratchNow_.end());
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
  lastNow_.clear();
  membershipChanged_ = true;
  looseDirty_ = true;
}

}  // namespace engine
