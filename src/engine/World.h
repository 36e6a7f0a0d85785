#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Input.h"
#include "engine/PhysicsWorld.h"
#include "engine/Random.h"
#include "engine/Routine.h"
#include "engine/RoutineRunner.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"
#include "engine/Time.h"
#include "engine/Timers.h"

namespace engine {

// Something outside the engine that delivers its results on the main thread once per frame
// (the music engine's callbacks, the ad service's results).
class FramePump {
 public:
  virtual ~FramePump() = default;
  // Called at the start of each frame, after input, with the frame's real delta.
  virtual void Pump(double realDelta) = 0;
};

// The engine: every object and component, the clocks, the frame loop and the services the game
// uses. There is one current World per process (World::Current()); tests make a fresh one per
// case.
class World {
 public:
  using SceneBuilder = std::function<void(World&)>;

  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World& Current();
  static bool HasCurrent();
  // A number no other World of this process has had: what tells a World from an earlier one
  // made at the same address.
  uint64_t serial() const { return serial_; }

  // ---- the frame
  // Runs one frame of `realDelta` seconds:
  //   1. gather input (this frame's touches and keys)
  //   2. platform pumps (music and ad callbacks, delivered on this thread)
  //   3. started hooks of components that have not started
  //   4. physics: as many fixed steps of 0.02 s as scaled time owes; each runs PhysicsStep
  //      hooks, moves the bodies and reports trigger enters and leaves
  //   5. started hooks again (objects made during physics), then EveryFrame hooks
  //   6. timers (Timers), then routines whose wait is over (RoutineRunner)
  //   7. AfterFrame hooks
  //   8. deferred destruction, then a pending scene load
  // Drawing is the front end's business, after Frame returns.
  void Frame(double realDelta);

  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Input& input() { return input_; }
  Random& random() { return random_; }
  PhysicsWorld& physics() { return physics_; }
  // Components' timers and routines (Component::StartTimer and StartRoutine forward here).
  Timers& timers() { return timers_; }
  const Timers& timers() const { return timers_; }
  RoutineRunner& routines() { return routines_; }
  const RoutineRunner& routines() const { return routines_; }

  // ---- objects
  SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
  // A copy of a template, under `parent`. Hooks run once it is fully built.
  SceneObject* Spawn(const Template& pattern, SceneObject* parent = nullptr);
  // Marks the object (and its subtree) for destruction at the end of the frame.
  void Destroy(SceneObject* obj);
  void Destroy(Component* c);
  // Destroys at once (between frames, or in tests).
  void DestroyImmediate(SceneObject* obj);
  void Persist(SceneObject* obj);

  // First object with that name that is active in the hierarchy, in creation order.
  SceneObject* Find(std::string_view name) const;
  SceneObject* FindIncludingInactive(std::string_view name) const;
  template <class T>
  T* FindComponent(bool includeInactive = false) const {
    for (const auto& o : objects_) {
      if (o->destroyed_ || (!includeInactive && !o->activeInHierarchy_)) continue;
      if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }
  // Objects made so far, ever: a reader that caches what it found by name looks again only
  // when this moved (what it found dies on its own: its handle reads empty).
  uint64_t objectsMade() const { return objectsMade_; }
  // Moves whenever some object's active-in-hierarchy flag may have changed (and when objects
  // are made or destroyed): a reader that keeps the active ones of a set of objects walks the
  // whole set again only when this moved.
  uint64_t activityChanges() const { return activityChanges_; }

  // Batches: objects built inside run their Created and Activated hooks at EndBuild, in
  // creation order, so a template or a scene is complete before any hook sees it.
  void BeginBuild();
  void EndBuild();

  // ---- scenes
  void RegisterScene(std::string name, SceneBuilder builder);
  bool HasScene(std::string_view name) const;
  // Loads by name in place of the loaded scene at the end of the frame; objects kept across
  // loads survive. An unknown name is logged and ignored.
  void LoadScene(std::string_view name);
  // Loads at once (start-up, tests).
  void LoadSceneNow(std::string_view name);
  const std::string& sceneName() const { return sceneName_; }
  // A load was asked for this frame: the loaded scene is on its way out.
  bool sceneLoadPending() const { return scenePending_; }
  uint64_t sceneLoadCount() const { return sceneLoads_; }

  // ---- platform pumps, application
  void AddPump(FramePump* pump);
  void RemovePump(FramePump* pump);
  void Quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  // False when nothing draws this world's frames (headless runs): animators then skip what
  // only the picture shows (sprite frames, alpha). Game rules must not read those.
  bool drawn = true;
  // Stands for "running in the engine's editor": development builds and tools set it.
  bool developmentMode = false;

  // ---- used by SceneObject
  // Called by SceneObject when a component's active state changes.
  void ComponentBecameActive(Component* c);
  void ComponentBecameInactive(Component* c);
  bool building() const { return buildDepth_ > 0; }
  void NoteActivityChange() { ++activityChanges_; }

 private:
  friend class SceneObject;
  void RegisterComponent(Component* c);
  void RunStarts();
  void RunPhysicsStep();
  void FlushDestroyed();
  void DoLoadScene(const std::string& name);
  void MarkDestroyed(SceneObject* obj);

  Time time_;
  Input input_;
  Random random_;
  PhysicsWorld physics_;
  Timers timers_{time_};
  RoutineRunner routines_{time_};

  std::vector<std::unique_ptr<SceneObject>> objects_;
  uint64_t objectsMade_ = 0;
  uint64_t activityChanges_ = 0;
  std::vector<Component*> pendingStart_;
  // The hooks of active components, one list per hook, each in registration order. A frame
  // walks only these (pools keep many inactive obstacles). A component that stops being active
  // stays listed, skipped, until the next compaction; one that becomes active is put in its
  // place at once, so a walk reaches it later in the same pass when its place is still ahead,
  // exactly as a walk over every registered component would.
  struct HookList {
    std::vector<Component*> live;
    size_t cursor = 0;  // the entry being run while `walking`
    bool walking = false;
  };
  static constexpr uint8_t kHookBits[3] = {hooks::kPhysicsStep, hooks::kEveryFrame,
                                           hooks::kAfterFrame};
  // The hook is a template argument: a plain virtual call per component, not a call through a
  // pointer to member.
  template <void (Component::*Hook)()>
  void WalkHooks(HookList& list);
  void ListActive(Component* c);
  void CompactHookLists();
  HookList hookLists_[3];  // physics step, every frame, after frame
  uint64_t nextHookSeq_ = 1;
  bool hookListsDirty_ = false;
  std::vector<SceneObject*> destroyQueue_;
  std::vector<Component*> destroyComponentQueue_;
  std::vector<SceneObject*> builtObjects_;
  int buildDepth_ = 0;

  std::map<std::string, SceneBuilder, std::less<>> scenes_;
  std::string sceneName_;
  std::string pendingScene_;
  bool scenePending_ = false;
  uint64_t sceneLoads_ = 0;
  double sceneLoadTime_ = 0;
  uint64_t physicsStepsDone_ = 0;

  std::vector<FramePump*> pumps_;
  bool quitRequested_ = false;
  World* previous_ = nullptr;
  uint64_t serial_ = 0;
};

}  // namespace engine
