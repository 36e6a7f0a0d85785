/*
 * Keeps activity and transforms consistent across a tree of objects. Activity is stored: a change
 * of flag or parent goes through RefreshActive, which carries the result down the subtree and
 * tells the World about the components affected. World position and scale are worked out from the
 * local values up the parent chain on every call, so moving a parent writes nothing to its
 * children.
 */
#include "engine/SceneObject.h"

#include <algorithm>

#include "engine/World.h"

namespace engine {

SceneObject::SceneObject(World& world, std::string name) : world_(&world), name_(std::move(name)) {}
SceneObject::~SceneObject() = default;

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  RefreshActive();
}

void SceneObject::RefreshActive() {
  const bool now = activeSelf_ && !destroyed_ && (parent_ ? parent_->activeInHierarchy_ : true);
  if (now == activeInHierarchy_) return;
  // Stored before any hook runs: the hooks, the children's own refresh and the checks below all
  // read it.
  activeInHierarchy_ = now;
  world_->NoteActivityChange();
  // Index loops: hooks may add components or children, or change activity again.
  for (size_t i = 0; i < components_.size(); ++i) {
    if (now)
      world_->ComponentBecameActive(components_[i].get());
    else
      world_->ComponentBecameInactive(components_[i].get());
    if (activeInHierarchy_ != now) return;  // a hook flipped us back; that call finished the job
  }
  for (size_t i = 0; i < children_.size(); ++i) {
    children_[i]->RefreshActive();
    if (activeInHierarchy_ != now) return;
  }
}

Vec2 SceneObject::lossyScale() const {
  return parent_ ? Vec2::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

void SceneObject::WorldTransform(Vec2& position, Vec2& scale) const {
  if (!parent_) {
    position = localPosition_;
    scale = localScale_;
    return;
  }
  if (!parent_->parent_) {  // a child of a root (most volumes): the same sums, without a call
    position = parent_->localPosition_ + Vec2::Scale(localPosition_, parent_->localScale_);
    scale = Vec2::Scale(parent_->localScale_, localScale_);
    return;
  }
  Vec2 parentPosition, parentScale;
  parent_->WorldTransform(parentPosition, parentScale);
  position = parentPosition + Vec2::Scale(localPosition_, parentScale);
  scale = Vec2::Scale(parentScale, localScale_);
}

Vec2 SceneObject::position() const {
  if (!parent_) return localPosition_;
  return parent_->position() + Vec2::Scale(localPosition_, parent_->lossyScale());
}

void SceneObject::SetPosition(Vec2 p) {
  NoteTransformWrite();
  if (!parent_) {
    localPosition_ = p;
    return;
  }
  // Inverts position(): with the parent at (10, 0) and scale (2, 1), a target of (14, 3) gives rel
  // (4, 3) and local (2, 3). An axis with zero parent scale cannot be inverted and gets local 0.
  const Vec2 ps = parent_->lossyScale();
  const Vec2 rel = p - parent_->position();
  localPosition_ = {ps.x != 0 ? rel.x / ps.x : 0.0f, ps.y != 0 ? rel.y / ps.y : 0.0f};
}

void SceneObject::Translate(Vec2 delta) {
  NoteTransformWrite();
  if (!parent_) {
    localPosition_ += delta;
    return;
  }
  const Vec2 ps = parent_->lossyScale();
  // On an axis with zero parent scale the local position stays as it was, where SetPosition would
  // reset it to 0.
  localPosition_ += Vec2{ps.x != 0 ? delta.x / ps.x : 0.0f, ps.y != 0 ? delta.y / ps.y : 0.0f};
}

void SceneObject::SetParent(SceneObject* parent) {
  if (parent == parent_ || parent == this) return;
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::find(sib.begin(), sib.end(), this));
  }
  parent_ = parent;
  NoteTransformWrite();
  if (parent_) parent_->children_.push_back(this);
  // Needs the new parent_ in place, since activity is derived from it; a move between two active
  // parents runs no hooks.
  RefreshActive();
}

SceneObject* SceneObject::FindChild(std::string_view name) const {
  for (SceneObject* c : children_)
    if (!c->destroyed_ && c->name_ == name) return c;
  return nullptr;
}

SceneObject* SceneObject::FindDescendant(std::string_view name) const {
  const auto slash = name.find('/');
  if (slash != std::string_view::npos) {
    // Only the first live child of that name is tried, with no return to a later namesake. The
    // rest of the path may match at any depth below it.
    SceneObject* first = FindChild(name.substr(0, slash));
    return first ? first->FindDescendant(name.substr(slash + 1)) : nullptr;
  }
  // Direct children win over deeper matches, even those under an earlier sibling.
  if (SceneObject* c = FindChild(name)) return c;
  for (SceneObject* c : children_)
    if (SceneObject* d = c->FindDescendant(name)) return d;
  return nullptr;
}

void SceneObject::Attach(std::unique_ptr<Component> c, uint8_t hookBits) {
  Component* raw = c.get();
  // Owner and hook bits are set before the World sees the component. On an inactive object,
  // activation waits for RefreshActive.
  raw->object_ = this;
  raw->hooks_ = hookBits;
  components_.push_back(std::move(c));
  world_->RegisterComponent(raw);
  if (activeInHierarchy_) world_->ComponentBecameActive(raw);
}

}  // namespace engine
