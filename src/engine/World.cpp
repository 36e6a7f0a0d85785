#include "engine/World.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/Log.h"

namespace engine {
namespace {
constexpr LogTopic kLog{"engine"};

World* g_current = nullptr;

// Keeps the order of the remaining elements; an absent value changes nothing.
template <class T>
void EraseValue(std::vector<T>& v, const T& value) {
  v.erase(std::remove(v.begin(), v.end(), value), v.end());
}
}  // namespace

World::World() : previous_(g_current) {
  static uint64_t made = 0;
  serial_ = ++made;
  g_current = this;
  objects_.reserve(256);
  pendingStart_.reserve(64);
  for (HookList& l : hookLists_) l.live.reserve(256);
}

World::~World() {
  // Run the destroyed hooks of everything, as an application does when it ends.
  for (auto& o : objects_)
    if (!o->destroyed_ && !o->parent_) MarkDestroyed(o.get());
  // Destroyed hooks run while this world is still the current one, so they can call
  // World::Current().
  FlushDestroyed();
  routines_.Clear();
  objects_.clear();
  physics_.Clear();
  g_current = previous_;
}

World& World::Current() {
  assert(g_current && "no World exists");
  return *g_current;
}
bool World::HasCurrent() {
  return g_current != nullptr;
}

// ---------------------------------------------------------------------------------- frame

void World::Frame(double realDelta) {
  if (!(realDelta >= 0)) realDelta = 0;  // also catches NaN
  realDelta = std::min(realDelta, Time::kMaxDelta);
  const double scaledDelta = realDelta * static_cast<double>(time_.timeScale);
  time_.frameCount++;
  time_.realFrameTime = static_cast<float>(realDelta);
  time_.realTime += realDelta;
  time_.frameTime = static_cast<float>(scaledDelta);
  time_.time += scaledDelta;
  time_.timeSinceSceneLoad = time_.time - sceneLoadTime_;

  // 1. input
  input_.GatherFrame(time_.realTime);
  // 2. platform callbacks, on this thread
  for (size_t i = 0; i < pumps_.size(); ++i) pumps_[i]->Pump(realDelta);
  // 3. components that have not started yet (most frames have none: no call then)
  if (!pendingStart_.empty()) RunStarts();
  // 4. physics: the fixed steps that scaled time now owes
  const auto owed = static_cast<uint64_t>(std::floor((time_.time + 1e-9) / Time::kFixedDelta));
  if (owed > physicsStepsDone_) {
    time_.inPhysicsStep = true;
    time_.frameTime = static_cast<float>(Time::kFixedDelta);
    // A stalled frame never owes more than kMaxDelta's worth of steps.
    uint64_t steps = std::min<uint64_t>(owed - physicsStepsDone_, 13);
    while (steps--) RunPhysicsStep();
    physicsStepsDone_ = owed;
    time_.physicsTime = static_cast<double>(owed) * Time::kFixedDelta;
    time_.frameTime = static_cast<float>(scaledDelta);
    time_.inPhysicsStep = false;
  }
  // 5. every frame
  if (!pendingStart_.empty()) RunStarts();
  WalkHooks<&Component::EveryFrame>(hookLists_[1]);
  // 6. timers and routines
  timers_.Run();
  routines_.Run();
  // 7. after every frame
  WalkHooks<&Component::AfterFrame>(hookLists_[2]);
  // 8. destruction and scene loads
  if (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) FlushDestroyed();
  if (hookListsDirty_) CompactHookLists();
  if (scenePending_) {
    scenePending_ = false;
    DoLoadScene(pendingScene_);
  }
}

void World::RunStarts() {
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i];
    if (!c || c->destroyed_ || c->started_ || !c->activeCached_) continue;
    c->started_ = true;
    c->RefreshRunnable();
    c->Started();
  }
  // Keep only those still waiting (deactivated before their start).
  pendingStart_.erase(
      std::remove_if(
          pendingStart_.begin(), pendingStart_.end(),
          [](Component* c) { return !c || c->destroyed_ || c->started_ || !c->activeCached_; }),
      pendingStart_.end());
}

void World::RunPhysicsStep() {
  WalkHooks<&Component::PhysicsStep>(hookLists_[0]);
  physics_.Step(static_cast<float>(Time::kFixedDelta));
}

template <void (Component::*Hook)()>
void World::WalkHooks(HookList& list) {
  // Components registered during the walk wait for the next one. That needs no test of its own:
  // a component is runnable only once started, and starts run only between walks (RunStarts,
  // from Frame), so one registered at or after `limit` cannot be runnable during this walk.
  [[maybe_unused]] const uint64_t limit = nextHookSeq_;
  const bool outer = !list.walking;
  const size_t saved = list.cursor;
  list.walking = true;
  // The cursor lives in a local between calls: only a hook (through ListActive or a compaction)
  // moves it or changes the list, so it is handed over around each call, and a walk past
  // entries it skips costs loads and compares only.
  size_t i = 0;
  for (size_t n = list.live.size(); i < n; ++i) {
    Component* c = list.live[i];
    if (!c->runnable_) continue;
    assert(c->hookSeq_ < limit);
    list.cursor = i;
    (c->*Hook)();
    i = list.cursor;
    n = list.live.size();
  }
  list.walking = !outer;
  list.cursor = saved;
}

void World::ListActive(Component* c) {
  for (int k = 0; k < 3; ++k) {
    const uint8_t bit = kHookBits[k];
    // A component switched off and on again before compaction still holds its old place; the
    // listed bit prevents a second entry.
    if (!(c->hooks_ & bit) || (c->hookListed_ & bit)) continue;
    HookList& list = hookLists_[k];
    auto it = std::upper_bound(list.live.begin(), list.live.end(), c->hookSeq_,
                               [](uint64_t seq, const Component* x) { return seq < x->hookSeq_; });
    // Taken before the insert, which invalidates the iterator. With the cursor on 3 and an insert
    // at 1, the running entry moves to 4 and the cursor follows it.
    const auto at = static_cast<size_t>(it - list.live.begin());
    list.live.insert(it, c);
    c->hookListed_ |= bit;
    // Put in behind the entry being run: keep the walk on that entry.
    if (list.walking && at <= list.cursor) ++list.cursor;
  }
}

void World::CompactHookLists() {
  for (int k = 0; k < 3; ++k) {
    const uint8_t bit = kHookBits[k];
    HookList& list = hookLists_[k];
    // Take A, B, C, D with the walk on C (cursor 2) and A dropped. If C stays, the cursor becomes
    // 1, its new index; if C goes too, it becomes 0. Either way the loop's ++cursor lands on D.
    // With nothing kept so far the value wraps below zero, and the increment brings it back to 0.
    size_t kept = 0, cursor = list.cursor;
    for (size_t i = 0; i < list.live.size(); ++i) {
      Component* c = list.live[i];
      const bool keep = c->activeCached_ && !c->destroyed_;
      // A walk in progress goes on from the entry after the one it is running.
      if (list.walking && i == list.cursor) cursor = kept + (keep ? 1 : 0) - 1;
      if (keep)
        list.live[kept++] = c;
      else
        c->hookListed_ &= static_cast<uint8_t>(~bit);
    }
    list.live.resize(kept);
    list.cursor = cursor;
  }
  hookListsDirty_ = false;
}

// ---------------------------------------------------------------------------------- objects

SceneObject* World::CreateObject(std::string name, SceneObject* parent) {
  objects_.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
  ++objectsMade_;
  // The pointer stays valid when objects_ grows, because the vector moves only the owning
  // pointers.
  SceneObject* obj = objects_.back().get();
  if (parent) {
    obj->parent_ = parent;
    parent->children_.push_back(obj);
  }
  obj->activeInHierarchy_ = obj->activeSelf_ && (!parent || parent->activeInHierarchy_);
  ++activityChanges_;
  if (building()) builtObjects_.push_back(obj);
  return obj;
}

// Inside another batch the new object's hooks wait for the outer EndBuild, so the caller may get
// an object whose Created hooks have not run yet.
SceneObject* World::Spawn(const Template& pattern, SceneObject* parent) {
  if (!pattern) {
    kLog.Error("Spawn got an empty template; nothing was made");
    return nullptr;
  }
  BeginBuild();
  SceneObject* obj = CreateObject(pattern.name, parent);
  pattern.build(*obj);
  EndBuild();
  return obj;
}

void World::BeginBuild() {
  ++buildDepth_;
}

void World::EndBuild() {
  assert(buildDepth_ > 0);
  if (--buildDepth_ > 0) return;
  // Activity may have changed while building without hooks; settle every built object now.
  std::vector<SceneObject*> built;
  // Swapped out first, so a hook that spawns objects opens a batch of its own without touching the
  // list being walked.
  built.swap(builtObjects_);
  ++activityChanges_;
  // Active flags are settled for the whole batch before the first hook runs. In creation order, a
  // parent passed to CreateObject comes before its children, so they read its final flag.
  for (SceneObject* o : built) {
    if (o->destroyed_) continue;
    o->activeInHierarchy_ = o->activeSelf_ && (!o->parent_ || o->parent_->activeInHierarchy_);
  }
  for (SceneObject* o : built) {
    if (o->destroyed_ || !o->activeInHierarchy_) continue;
    // By index, since a hook may add components to this object.
    for (size_t i = 0; i < o->components_.size(); ++i)
      ComponentBecameActive(o->components_[i].get());
  }
}

void World::MarkDestroyed(SceneObject* obj) {
  if (obj->destroyed_) return;
  // Children first leave their volumes and stop, then the object itself.
  for (size_t i = 0; i < obj->children_.size(); ++i) MarkDestroyed(obj->children_[i]);
  obj->destroyed_ = true;
  ++activityChanges_;
  const bool wasActive = obj->activeInHierarchy_;
  obj->activeInHierarchy_ = false;
  for (auto& c : obj->components_) {
    if (wasActive) ComponentBecameInactive(c.get());
    c->destroyed_ = true;
    c->RefreshRunnable();
  }
  destroyQueue_.push_back(obj);
}

void World::Destroy(SceneObject* obj) {
  if (obj) MarkDestroyed(obj);
}

void World::Destroy(Component* c) {
  if (!c || c->destroyed_) return;
  ComponentBecameInactive(c);
  c->destroyed_ = true;
  c->RefreshRunnable();
  destroyComponentQueue_.push_back(c);
}

// Flushes the whole queue, not just `obj`, so pointers to anything destroyed earlier this frame go
// stale too.
void World::DestroyImmediate(SceneObject* obj) {
  Destroy(obj);
  FlushDestroyed();
}

// DoLoadScene tests the flag on root objects only; the children of a kept root survive because
// marking starts from roots.
void World::Persist(SceneObject* obj) {
  if (!obj) return;
  if (obj->parent_) {
    kLog.Warning("Persist keeps only root objects across a scene load; '" + obj->name_ +
                 "' is a child and was not kept");
    return;
  }
  obj->keepAcrossLoads_ = true;
}

void World::FlushDestroyed() {
  if (destroyQueue_.empty() && destroyComponentQueue_.empty()) return;
  bool pendingDirty = false;
  // Destroyed hooks may destroy more; loop until quiet.
  while (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) {
    std::vector<Component*> comps;
    comps.swap(destroyComponentQueue_);
    std::vector<SceneObject*> objs;
    objs.swap(destroyQueue_);
    for (SceneObject* o : objs)
      for (auto& c : o->components_) comps.push_back(c.get());
    for (Component* c : comps) {
      // Timers and routines end before the Destroyed hook. That hook is called only if Created
      // ran, so a component whose object was never active gets neither.
      timers_.CancelAll(c);
      routines_.StopAll(c);
      if (c->created_) c->Destroyed();
    }
    // Unhook from the hook lists and the start queue before anything is freed.
    for (auto& entry : pendingStart_)
      if (entry && entry->destroyed_) entry = nullptr;
    CompactHookLists();
    pendingDirty = true;
    // Single components.
    for (Component* c : comps) {
      SceneObject& o = c->object();
      // A component of a destroyed object is freed together with that object below.
      if (o.destroyed_) continue;
      auto& list = o.components_;
      list.erase(std::remove_if(list.begin(), list.end(),
                                [c](const std::unique_ptr<Component>& p) { return p.get() == c; }),
                 list.end());
    }
    // Whole objects: detach from surviving parents, then free.
    for (SceneObject* o : objs)
      if (o->parent_ && !o->parent_->destroyed_) EraseValue(o->parent_->children_, o);
    objects_.erase(
        std::remove_if(objects_.begin(), objects_.end(),
                       [](const std::unique_ptr<SceneObject>& p) { return p->destroyed_; }),
        objects_.end());
  }
  if (pendingDirty) EraseValue(pendingStart_, static_cast<Component*>(nullptr));
}

SceneObject* World::Find(std::string_view name) const {
  for (const auto& o : objects_)
    if (!o->destroyed_ && o->activeInHierarchy_ && o->name_ == name) return o.get();
  return nullptr;
}

SceneObject* World::FindIncludingInactive(std::string_view name) const {
  for (const auto& o : objects_)
    if (!o->destroyed_ && o->name_ == name) return o.get();
  return nullptr;
}

// ---------------------------------------------------------------------------------- components

void World::RegisterComponent(Component* c) {
  c->world_ = this;
  // Its hooks join the lists when it becomes active, in this order.
  if (c->hooks_ & hooks::kLists) c->hookSeq_ = nextHookSeq_++;
}

void World::ComponentBecameActive(Component* c) {
  if (building() || c->destroyed_) return;
  if (!c->created_ && c->object_->activeInHierarchy_) {
    c->created_ = true;
    c->Created();
  }
  if (c->isLive() && !c->activeCached_) {
    c->activeCached_ = true;
    c->RefreshRunnable();
    ListActive(c);
    c->Activated();
    if (!c->started_ && c->isLive()) pendingStart_.push_back(c);
  }
}

void World::ComponentBecameInactive(Component* c) {
  if (!c->activeCached_) return;
  c->activeCached_ = false;
  c->RefreshRunnable();
  if (c->hookListed_) hookListsDirty_ = true;
  routines_.StopAll(c);
  c->Deactivated();
}

// ---------------------------------------------------------------------------------- scenes

void World::RegisterScene(std::string name, SceneBuilder builder) {
  scenes_[std::move(name)] = std::move(builder);
}

bool World::HasScene(std::string_view name) const {
  return scenes_.find(name) != scenes_.end();
}

void World::LoadScene(std::string_view name) {
  if (!HasScene(name)) {
    kLog.Error("LoadScene found no scene named '" + std::string(name) +
               "'; staying in the current one");
    return;
  }
  // The last request in a frame wins.
  pendingScene_ = std::string(name);
  scenePending_ = true;
}

void World::LoadSceneNow(std::string_view name) {
  if (!HasScene(name)) {
    kLog.Error("LoadScene found no scene named '" + std::string(name) +
               "'; staying in the current one");
    return;
  }
  FlushDestroyed();
  DoLoadScene(std::string(name));
}

// `name` must be registered, as the lookup is not checked. The old scene's objects are marked and
// flushed before the builder runs, and the new scene's hooks wait for EndBuild.
void World::DoLoadScene(const std::string& name) {
  for (auto& o : objects_)
    if (!o->destroyed_ && !o->parent_ && !o->keepAcrossLoads_) MarkDestroyed(o.get());
  FlushDestroyed();
  sceneName_ = name;
  sceneLoads_++;
  sceneLoadTime_ = time_.time;
  time_.timeSinceSceneLoad = 0;
  auto builder = scenes_.find(name)->second;  // a copy: the builder may register scenes
  BeginBuild();
  builder(*this);
  EndBuild();
}

// Pumps are not owned: remove one before it dies. Adding the same pump twice has no effect.
void World::AddPump(FramePump* pump) {
  if (std::find(pumps_.begin(), pumps_.end(), pump) == pumps_.end()) pumps_.push_back(pump);
}
void World::RemovePump(FramePump* pump) {
  EraseValue(pumps_, pump);
}

}  // namespace engine
