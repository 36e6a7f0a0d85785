#include "engine/PhysicsWorld.h"

#include <algorithm>

#include "engine/Physics.h"
#include "engine/SceneObject.h"

namespace engine {

void PhysicsWorld::AddBody(Body* b) {
  membershipChanged_ = true;
  if (std::find(bodies_.begin(), bodies_.end(), b) == bodies_.end()) bodies_.push_back(b);
}
void PhysicsWorld::RemoveBody(Body* b) {
  membershipChanged_ = true;
  auto it = std::find(bodies_.begin(), bodies_.end(), b);
  if (it != bodies_.end()) bodies_.erase(it);
}

void PhysicsWorld::AddTrigger(BoxTrigger* t) {
  if (t->registered_) return;
  membershipChanged_ = true;
  t->registered_ = true;
  triggers_.push_back(t);
}

void PhysicsWorld::RemoveTrigger(BoxTrigger* t) {
  if (!t->registered_) return;
  membershipChanged_ = true;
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
    if (other && other->isActiveAndEnabled()) Notify(*other, *t, false);
  }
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
    if (!c->isActiveAndEnabled()) continue;
    if (enter)
      c->TriggerEnter(other);
    else
      c->TriggerExit(other);
  }
}

void PhysicsWorld::Step(float dt) {
  for (size_t i = 0; i < bodies_.size(); ++i) {
    Body* b = bodies_[i];
    if (b->velocity.x != 0.0f || b->velocity.y != 0.0f) b->object().Translate(b->velocity * dt);
  }

  // Overlaps now, among active volumes where at least one side has a body. Bounds are computed
  // once per volume; then each pair costs four comparisons.
  scratchNow_.clear();
  const size_t n = triggers_.size();
  bounds_.resize(n);
  moving_.clear();
  statics_.clear();
  for (size_t i = 0; i < n; ++i) {
    BoxTrigger* t = triggers_[i];
    if (!t->enabled()) continue;
    Bounds& b = bounds_[i];
    t->Bounds(b.min, b.max);
    b.enabled = true;
    if (t->body_)
      moving_.push_back(i);
    else
      statics_.push_back({b.min, b.max, t->layers, t->reportsWith, t});
  }
  // The still volumes sit side by side in one array with their layers, so the inner loop reads
  // no trigger until a pair overlaps.
  for (size_t i : moving_) {
    BoxTrigger* a = triggers_[i];
    const Bounds& ba = bounds_[i];
    const uint32_t layers = a->layers, reportsWith = a->reportsWith;
    for (const StaticVolume& sv : statics_) {
      if (!(layers & sv.reportsWith) || !(sv.layers & reportsWith)) continue;
      if (!(ba.min.x < sv.max.x && sv.min.x < ba.max.x && ba.min.y < sv.max.y &&
            sv.min.y < ba.max.y))
        continue;
      if (&a->object() == &sv.trigger->object()) continue;
      scratchNow_.push_back(MakeContact(a, sv.trigger));
    }
  }

  // Most steps change nothing: the same pairs in the same order as the last step, and no
  // volume came or went in between. Then there is nothing to report.
  if (!membershipChanged_ && scratchNow_.size() == lastNow_.size() &&
      std::equal(scratchNow_.begin(), scratchNow_.end(), lastNow_.begin(),
                 [](const Contact& x, const Contact& y) { return x.key == y.key; }))
    return;
  membershipChanged_ = false;
  lastNow_.assign(scratchNow_.begin(), scratchNow_.end());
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

  for (size_t i = 0; i < scratchExit_.size(); ++i) {
    Contact c = scratchExit_[i];
    BoxTrigger* a = c.a.get();
    BoxTrigger* b = c.b.get();
    if (a && a->isActiveAndEnabled()) Notify(*a, *b, false);
    a = c.a.get();
    b = c.b.get();
    if (a && b && b->isActiveAndEnabled()) Notify(*b, *a, false);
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
    if (a && b && a->registered_ && b->registered_ && b->isActiveAndEnabled()) Notify(*b, *a, true);
  }
}

void PhysicsWorld::Clear() {
  for (BoxTrigger* t : triggers_) t->registered_ = false;
  triggers_.clear();
  bodies_.clear();
  contacts_.clear();
  lastNow_.clear();
  membershipChanged_ = true;
}

}  // namespace engine
