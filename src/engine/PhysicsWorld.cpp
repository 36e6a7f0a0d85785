#include "engine/PhysicsWorld.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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
    if (!c->isLive()) continue;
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
  if (group_.Invalidate()) looseDirty_ = true;
}

// ---------------------------------------------------------------------- the lists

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

// One step: move, bring the still volumes and the group up to date, find the overlaps, list
// what began and ended, report it.
void PhysicsWorld::Step(float dt) {
  bool groupMoved = false;
  MoveBodies(dt, groupMoved);
  const bool stillsNew = RefreshStills();
  const bool groupFresh = RefreshGroup(stillsNew);
  const size_t found = FindPairs();
  if (ListChanges(found, groupFresh, groupMoved)) Report();
}

inline void PhysicsWorld::MoveBodies(float dt, bool& groupMoved) {
  if (group_.valid() && !group_.Check(groupMoved)) InvalidateGroup();
  // A volume's body, size, offset or layers changed: the lists are made again.
  if (PhysicsFields::volumeWrites() != stillFields_) {
    stillsDirty_ = true;
    looseDirty_ = true;
  }

  if (looseDirty_) ListLoose();
  for (Body* b : looseBodies_)
    if (b->velocity_.x != 0.0f || b->velocity_.y != 0.0f) Move(b->object(), b->velocity_ * dt);
  if (group_.valid()) group_.Move(dt);
}

inline bool PhysicsWorld::RefreshStills() {
  // After the moves: a body may carry a still volume's ancestor.
  const bool stillsNew =
      stillsDirty_ || SceneObject::watchedWrites(SceneObject::kWatchStill) != stillWrites_;
  if (stillsNew) {
    MakeStills();
    // A partner that moved (or was moved) may no longer span the members: make the group
    // again.
    if (group_.valid() && !group_.PartnersStayed(&StillBounds)) InvalidateGroup();
  }
  return stillsNew;
}

inline bool PhysicsWorld::RefreshGroup(bool stillsNew) {
  bool groupFresh = false;
  if (groupRetryIn_ > 0) --groupRetryIn_;
  if (!group_.valid() && lockstep_ && triggers_.size() >= LockstepGroup::kMinGroup &&
      groupRetryIn_ == 0) {
    groupFresh = group_.Build(triggers_, [this](BoxTrigger* m, BoxTrigger* p) {
      return Contains(MakeContact(m, p).key);
    });
    if (groupFresh)
      looseDirty_ = true;
    else
      groupRetryIn_ = kGroupRetrySteps;  // until a volume comes or goes
  }
  // A still volume that came, or took the group's layers, since the group was made: its
  // members join the general test. Only a new list or a new group can hold one.
  if (group_.valid() && (stillsNew || groupFresh))
    for (const StillVolume& sv : stills_)
      if (!sv.trigger->partner_ && (group_.layers() & sv.reportsWith) &&
          (sv.layers & group_.reportsWith())) {
        InvalidateGroup();
        groupFresh = false;
        break;
      }
  return groupFresh;
}

inline size_t PhysicsWorld::FindPairs() {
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
  return static_cast<size_t>(out - found_.data());
}

// The step's parts are inline, these two forced: as calls they added 1.6 million instructions to
// the headless frame benchmark's whole run (callgrind, BM_FrameInEternalLoop), 0.3%.
[[gnu::always_inline]] inline bool PhysicsWorld::ListChanges(size_t found, bool groupFresh,
                                                             bool groupMoved) {
  scratchEnter_.clear();
  scratchExit_.clear();
  const auto foundBegin = found_.begin(), foundEnd = found_.begin() + static_cast<ptrdiff_t>(found);
  bool generalSame = !membershipChanged_ && found == lastKeys_.size() &&
                     std::equal(foundBegin, foundEnd, lastKeys_.begin(),
                                [](const Found& f, uint64_t key) { return f.key == key; });
  if (group_.valid()) {
    group_.Test(groupFresh, groupMoved);
    for (const auto& [member, partner] : group_.entered())
      scratchEnter_.push_back(MakeContact(member, partner));
    for (const auto& [member, partner] : group_.left())
      scratchExit_.push_back(MakeContact(member, partner));
  }

  // Most steps change nothing: the same pairs in the same order as the last step, no volume
  // came or went in between, and the group's runs kept their ends. Then there is nothing to
  // report.
  if (generalSame && scratchEnter_.empty() && scratchExit_.empty()) return false;

  if (!generalSame && !membershipChanged_ && group_.epoch() == lastKeysEpoch_) {
    // Only pairs came and went (an obstacle entering a lane or the zone): contacts_ holds the
    // last step's general pairs and the group's, so the general enters and exits are the
    // differences between this step's pairs and the last step's, a handful each way; the
    // group's were listed by its test. Exits keep the contact as it was made.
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
    // The changes are listed: the group's by its test, the general ones just above.
    std::sort(scratchEnter_.begin(), scratchEnter_.end());
    std::sort(scratchExit_.begin(), scratchExit_.end());
    for (const Contact& c : scratchExit_)
      if (auto it = Find(c.key); it != contacts_.end()) contacts_.erase(it);
  } else {
    RecountContacts(found);
  }
  return true;
}

[[gnu::always_inline]] inline void PhysicsWorld::RecountContacts(size_t found) {
  const auto foundBegin = found_.begin(), foundEnd = found_.begin() + static_cast<ptrdiff_t>(found);
  membershipChanged_ = false;
  lastKeysEpoch_ = group_.epoch();
  lastKeys_.clear();
  scratchNow_.clear();
  for (auto f = foundBegin; f != foundEnd; ++f) {
    lastKeys_.push_back(f->key);
    scratchNow_.push_back(MakeContact(f->moving, f->still));
  }
  // Everything in contact now: the general pairs and the group's.
  group_.ForEachContact([this](BoxTrigger* member, BoxTrigger* partner) {
    scratchNow_.push_back(MakeContact(member, partner));
  });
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
