#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Vec2.h"

namespace engine {

class World;

// dynamic_cast<T*>(c), remembered per dynamic type: a component's class fixes both whether it
// is a T and where the T sits inside it, so the cast is worked out once per class and then
// costs a table look (about a dozen instructions; the cast itself walks the class's type
// information, 150 to 250 instructions each time). Direct-mapped on a hash of the address of
// the class's type information, 32 entries of 16 bytes per T (a T meets ten or so classes: an
// obstacle's object holds a sprite, an animator, a trigger, a body and one of five obstacle
// kinds); two classes sharing an entry only cast again. One table per thread, so worlds on
// other threads (tests) never share one.
template <class T>
T* ComponentAs(Component* c) {
  if constexpr (std::is_same_v<std::remove_cv_t<T>, Component>) {
    return c;
  } else {
    static constexpr int32_t kNotA = INT32_MIN;
    struct Seen {
      const std::type_info* type = nullptr;
      int32_t offset = kNotA;  // where the T starts, from the Component
    };
    static thread_local std::array<Seen, 32> seen{};
    const std::type_info* type = &typeid(*c);
    const uint64_t hash = (reinterpret_cast<uintptr_t>(type) >> 3) * 0x9E3779B97F4A7C15ull;
    Seen& s = seen[static_cast<size_t>(hash >> 59)];
    if (s.type == type)
      return s.offset == kNotA ? nullptr
                               : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + s.offset);
    T* t = dynamic_cast<T*>(c);
    s.type = type;
    s.offset = t ? static_cast<int32_t>(reinterpret_cast<const char*>(t) -
                                        reinterpret_cast<const char*>(c))
                 : kNotA;
    return t;
  }
}

// A node of the scene hierarchy: name, tag, active flag, parent and ordered children, a
// transform (local position and local scale; no rotation) and its components.
// Objects are created and destroyed through the World; refer to one that may die by Handle.
class SceneObject : public Tracked {
 public:
  SceneObject(World& world, std::string name);
  ~SceneObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  // Transform. Positions are in world units; the local position is relative to the parent and
  // scaled by the parent's scale.
  Vec2 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vec2 p) {
    localPosition_ = p;
    NoteTransformWrite();
  }
  Vec2 localScale() const { return localScale_; }
  void SetLocalScale(Vec2 s) {
    localScale_ = s;
    NoteTransformWrite();
  }
  // Moves on every write of this object's local position, local scale or parent, equal values
  // too: whoever keeps something made from them (a still volume's world bounds) makes it again
  // only when this, or an ancestor's, moved.
  uint64_t transformWrites() const { return transformWrites_; }
  // Watch marks, for a keeper of many such things: a write to an object that carries mark
  // kWatchStill or kWatchBoard (or both) also moves watchedWrites(mark), counted over every
  // object in every world, so one compare a step tells the keeper that none of its marked
  // objects was written. Marks stay on; a stale one only costs the keeper a closer look.
  static constexpr uint8_t kWatchStill = 1, kWatchBoard = 2;
  void AddWatchMarks(uint8_t marks) { watchMarks_ |= marks & (kWatchStill | kWatchBoard); }
  static uint64_t watchedWrites(uint8_t mark) {
    return writesByMarks_[mark] + writesByMarks_[kWatchStill | kWatchBoard];
  }
  Vec2 position() const;
  void SetPosition(Vec2 world);
  Vec2 lossyScale() const;
  // Both at once, walking the parents once.
  void WorldTransform(Vec2& position, Vec2& scale) const;
  // Moves by a world-space delta: one walk up the parents (for the scale), not three.
  void Translate(Vec2 delta);

  SceneObject* parent() const { return parent_; }
  const std::vector<SceneObject*>& children() const { return children_; }
  SceneObject* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  // Reparents, keeping the local position. nullptr makes it a root.
  void SetParent(SceneObject* parent);
  // Direct child by name, active or not.
  SceneObject* FindChild(std::string_view name) const;
  // Descendant by a path of names ("Panel/Title") or a plain name searched depth first.
  SceneObject* FindDescendant(std::string_view name) const;

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c), hooks::Of<T>());
    return raw;
  }

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = ComponentAs<T>(c.get())) return t;
    return nullptr;
  }
  // This object and its descendants, depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (SceneObject* c : children_)
      if (T* t = c->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (const auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = ComponentAs<T>(c.get())) out.push_back(t);
    for (SceneObject* c : children_) c->GetComponentsInChildren<T>(out, includeInactive);
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  World& world() const { return *world_; }
  bool destroyed() const { return destroyed_; }
  bool keptAcrossLoads() const { return keepAcrossLoads_; }

 private:
  friend class World;
  void Attach(std::unique_ptr<Component> c, uint8_t hookBits);
  void RefreshActive();  // recomputes activeInHierarchy_ for this subtree and runs hooks

  World* world_;
  std::string name_;
  std::string tag_ = "Untagged";
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
  bool keepAcrossLoads_ = false;
  Vec2 localPosition_;
  Vec2 localScale_{1.0f, 1.0f};
  uint64_t transformWrites_ = 0;
  // One count per set of marks (0: none), so that a write costs one increment, marked or not.
  void NoteTransformWrite() {
    ++transformWrites_;
    ++writesByMarks_[watchMarks_];
  }
  uint8_t watchMarks_ = 0;
  // Per thread: a world and its objects live on one thread, so a keeper counts only its own.
  static inline thread_local uint64_t writesByMarks_[4] = {};
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

using ObjectHandle = Handle<SceneObject>;

}  // namespace engine
