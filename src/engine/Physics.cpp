/*
 * Works out a trigger volume's world-space box and enters volumes and bodies into the physics
 * world as they come and go. The link between the two forms whichever is activated first: a body
 * links the volumes on its object, and a volume looks up a live body there.
 */
#include "engine/Physics.h"

#include "engine/SceneObject.h"
#include "engine/World.h"

namespace engine {

void BoxTrigger::Bounds(Vec2& min, Vec2& max) const {
  Vec2 position, s;
  object().WorldTransform(position, s);
  // The absolute value keeps min below max under a mirrored scale: size 2 at scale -3 gives half
  // 3. The offset keeps its sign, so it flips. LockstepGroup::MemberBounds repeats these sums and
  // must change with them.
  const Vec2 half{std::abs(size_.x * s.x) * 0.5f, std::abs(size_.y * s.y) * 0.5f};
  const Vec2 centre = position + Vec2::Scale(offset_, s);
  min = centre - half;
  max = centre + half;
}

Vec2 BoxTrigger::Min() const {
  const Vec2 s = object().lossyScale();
  const Vec2 half{std::abs(size_.x * s.x) * 0.5f, std::abs(size_.y * s.y) * 0.5f};
  return object().position() + Vec2::Scale(offset_, s) - half;
}
Vec2 BoxTrigger::Max() const {
  const Vec2 s = object().lossyScale();
  const Vec2 half{std::abs(size_.x * s.x) * 0.5f, std::abs(size_.y * s.y) * 0.5f};
  return object().position() + Vec2::Scale(offset_, s) + half;
}
bool BoxTrigger::Overlaps(const BoxTrigger& o) const {
  const Vec2 amin = Min(), amax = Max(), bmin = o.Min(), bmax = o.Max();
  // Strict, so boxes that only share an edge don't overlap, while Contains counts the edge as
  // inside.
  return amin.x < bmax.x && bmin.x < amax.x && amin.y < bmax.y && bmin.y < amax.y;
}
bool BoxTrigger::Contains(Vec2 p) const {
  const Vec2 mn = Min(), mx = Max();
  return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y;
}

namespace {
// Points the object's volumes at its body (or at none).
void LinkVolumes(SceneObject& obj, Body* body) {
  for (const auto& c : obj.components())
    if (auto* t = ComponentAs<BoxTrigger>(c.get())) t->LinkBody(body);
}
}  // namespace

void Body::Activated() {
  world().physics().AddBody(this);
  LinkVolumes(object(), this);
}
void Body::Deactivated() {
  world().physics().RemoveBody(this);
  LinkVolumes(object(), nullptr);
}
void Body::Destroyed() {
  world().physics().RemoveBody(this);
}

void BoxTrigger::Created() {}
uint64_t BoxTrigger::NextSerial() {
  static uint64_t serial = 0;
  return ++serial;
}
void BoxTrigger::Activated() {
  Body* b = object().GetComponent<Body>();
  // A body not yet live is left out; its own Activated links this volume later.
  LinkBody(b && b->isLive() ? b : nullptr);
  world().physics().AddTrigger(this);
}
void BoxTrigger::Deactivated() {
  world().physics().RemoveTrigger(this);
}
void BoxTrigger::Destroyed() {
  world().physics().RemoveTrigger(this);
}

}  // namespace engine
