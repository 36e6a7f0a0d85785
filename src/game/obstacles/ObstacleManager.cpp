#include "game/obstacles/ObstacleManager.h"

#include "engine/SpriteRenderer.h"

#include "common/Trace.h"

#include <string>

#include "common/ProcessState.h"
#include "common/StaticInstance.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "game/obstacles/Lane.h"
#include "game/obstacles/ObjectPooler.h"
#include "game/obstacles/ObjectSuperClass.h"
#include "game/obstacles/ObjectsSkin.h"
#include "game/obstacles/ScrollBackground.h"
#include "game/state/ItemFlagsHelper.h"
#include "game/state/RunState.h"

namespace {
constexpr engine::LogTopic kLog{"obstacles"};
}  // namespace

engine::Handle<ObstacleManager> ObstacleManager::obstacleManager;

namespace {
[[maybe_unused]] const int kReset =
    ProcessState::Register([] { ObstacleManager::obstacleManager.reset(); });

constexpr const char* kSpawnTimer = "SpawnObstacle";
constexpr const char* kTutorialTimer = "SpawnTutorialObstacle";
}  // namespace

// ------------------------------------------------------------------------------ life cycle

void ObstacleManager::Created() {
  static_instance::Claim(obstacleManager, this);
}

void ObstacleManager::Started() {
  // 1. The lanes: the children of "Lanes", in child order.
  laneList.clear();
  if (engine::SceneObject* lanes = world().Find("Lanes")) {
    for (engine::SceneObject* lane : lanes->children()) laneList.emplace_back(lane);
  }
  if (laneList.size() < static_cast<size_t>(kLaneCount))
    kLog.Error("ObstacleManager found " + std::to_string(laneList.size()) +
               " lanes; the active object \"Lanes\" needs at least three lane children. "
               "Spawns into a missing lane are skipped");

  // 2. The lanes' length, from the first lane down to the cleaning area.
  laneLength = 0.0f;
  const engine::Component* area = static_instance::Get(RunState::cleaningArea);
  if (!area)
    kLog.Error(
        "ObstacleManager finds no CleaningArea in the scene, so the lane length is 0 "
        "and lane speeds ignore it; add the cleaning area to the scene");
  else if (!laneList.empty() && laneList[0])
    laneLength = laneList[0]->position().y - area->object().position().y;

  // 3. Fresh draws.
  lastLaneIndex = 0;
  lanePercent = {};

  if (obstaclePercentage.size() < static_cast<size_t>(kPoolCount))
    kLog.Error("ObstacleManager's obstaclePercentage has " +
               std::to_string(obstaclePercentage.size()) +
               " shares; give all five (cup, drunk, liquid, sofa, table). The missing "
               "ones count as 0");

  // 4-5. The pools, in pool index order, each dressed with the selected skin.
  ObjectsSkin* skin = SelectedSkin();
  const engine::Template* templates[kPoolCount] = {&cupTemplate, &drunkTemplate, &liquidTemplate,
                                                   &sofaTemplate, &tableTemplate};
  for (int i = 0; i < kPoolCount; ++i) {
    auto* pool = object().AddComponent<ObjectPooler>();
    objectPools[static_cast<size_t>(i)] = pool;
    pool->initialize(*templates[i], skin);
  }

  // 6. The tutorial indicator; it must be active now (the game controller hides it later).
  tutorial = world().Find("TutorialIndicator");
  tutorialAnim = tutorial ? tutorial->GetComponent<engine::Animator>() : nullptr;
  if (!tutorial)
    kLog.Warning(
        "ObstacleManager finds no active \"TutorialIndicator\" when the spawner "
        "started; the tutorial's gesture hints will not show");
}

void ObstacleManager::Destroyed() {
  // Only this spawner's own timers: a duplicate removing itself must not stop the live one's
  // spawning. (The engine also drops a destroyed component's timers by itself.)
  CancelSpawning();
  CancelTutorialSpawning();
}

// ------------------------------------------------------------------------------ speed, timers

float ObstacleManager::SetLaneSpeed(float beat, int speedReducer) {
  if (!(beat > 0.0f) || speedReducer <= 0) {
    float inUse = 3.0f;
    if (!laneList.empty() && laneList[0])
      if (Lane* lane = laneList[0]->GetComponent<Lane>()) inUse = lane->Speed();
    kLog.Error("ObstacleManager::SetLaneSpeed was given beat " + std::to_string(beat) +
               " and speedReducer " + std::to_string(speedReducer) +
               ", which must both be positive; the lanes keep " + std::to_string(inUse));
    return inUse;
  }
  const float speed = beat / 3.0f + laneLength / (static_cast<float>(speedReducer) * beat);
  for (const engine::ObjectHandle& h : laneList)
    if (engine::SceneObject* laneObj = h.get())
      if (Lane* lane = laneObj->GetComponent<Lane>()) lane->SetSpeed(speed);
  if (ScrollBackground* ground = ScrollBackground::current.get()) ground->speed = speed;
  return speed;
}

void ObstacleManager::InvokeSpawning(float beat) {
  if (!(beat > 0.0f)) {
    kLog.Error("ObstacleManager::InvokeSpawning needs a positive beat, got " +
               std::to_string(beat) + "; nothing was started");
    return;
  }
  StartTimer(kSpawnTimer, beat, beat, [this] { SpawnObstacle(); });
}

void ObstacleManager::InvokeTutorialSpawning(float beat) {
  if (!(beat > 0.0f)) {
    kLog.Error("ObstacleManager::InvokeTutorialSpawning needs a positive beat, got " +
               std::to_string(beat) + "; nothing was started");
    return;
  }
  StartTimer(kTutorialTimer, beat, beat, [this] { SpawnTutorialObstacle(); });
}

void ObstacleManager::CancelSpawning() {
  CancelTimer(kSpawnTimer);
}

void ObstacleManager::CancelTutorialSpawning() {
  CancelTimer(kTutorialTimer);
}

// ------------------------------------------------------------------------------ spawning

void ObstacleManager::SpawnObstacle() {
  if (world().time().timeScale == 0.0f) return;
  if (beatSkip && spawnedLastBeat) {
    spawnedLastBeat = false;
    return;
  }
  const int lane = selectLaneIndex();
  const int poolIndex = selectPoolIndex(lane);

  ObjectPooler* pool = Pool(poolIndex);
  engine::SceneObject* obj = pool ? pool->GetPooledObject() : nullptr;
  if (!obj) return;  // a pool that may not grow is exhausted: skip this beat
  engine::SceneObject* laneObj = static_cast<size_t>(lane) < laneList.size()
                                     ? laneList[static_cast<size_t>(lane)].get()
                                     : nullptr;
  if (!laneObj) return;  // reported when the spawner started

  auto* obstacle = obj->GetComponent<ObjectSuperClass>();
  if (obstacle) {
    if (lane == 2) obstacle->SetInputType(true);
    if (lane == 0) obstacle->SetInputType(false);
  }
  Place(*obj, *laneObj);
  if (obstacle) {
    obstacle->_objectSkin = SelectedSkin();
    obstacle->OnPlace();
  }
  if (!obj->activeSelf()) obj->SetActive(true);
  spawnedLastBeat = true;
  TraceSpawn(*obj, lane, poolIndex, false);
}

// The kind each pool holds. An obstacle learns its own kind only when it first starts, after
// its first placement, so the trace names the pool's kind.
ObjectType ObstacleManager::KindOfPool(int poolIndex) {
  switch (poolIndex) {
    case kCup:
      return ObjectType::TRASH;
    case kDrunk:
      return ObjectType::DRUNK;
    case kLiquid:
      return ObjectType::LIQUID;
    case kSofa:
      return ObjectType::SOFA;
    case kTable:
      return ObjectType::TABLE;
    default:
      return ObjectType::NONE;
  }
}

void ObstacleManager::TraceSpawn(engine::SceneObject& obj, int lane, int poolIndex,
                                 bool tutorialSpawn) const {
  if (!Trace::On()) return;
  int slot = -1;
  if (ObjectPooler* pool = Pool(poolIndex))
    for (size_t i = 0; i < pool->pooledObjects.size(); ++i)
      if (pool->pooledObjects[i].get() == &obj) slot = static_cast<int>(i);
  const auto* sprite = obj.GetComponent<engine::SpriteRenderer>();
  Trace::Line("spawn")
      .Int("lane", lane)
      .Str("kind", ToString(KindOfPool(poolIndex)))
      .Int("pool", poolIndex)
      .Int("slot", slot)
      .Bool("tutorial", tutorialSpawn)
      // The picture it wears names the run's skin ("beach_sofa_1").
      .Str("sprite", sprite ? std::string_view(sprite->sprite) : std::string_view())
      .End();
}

void ObstacleManager::SpawnTutorialObstacle() {
  if (!nextTutorialSpawn || world().time().timeScale == 0.0f) return;
  nextTutorialSpawn = false;

  if (tutorialIteration >= 4 || tutorialIteration < 0) tutorialIteration = 0;
  const int step = tutorialIteration;
  std::string trigger;
  int poolIndex = kCup;
  int lane = 1;
  switch (step) {
    case 0:
      trigger = "Tap";
      poolIndex = kCup;
      lane = world().random().Range(0, 2) == 0 ? 0 : 2;
      break;
    case 1:
      trigger = "Up";
      poolIndex = kSofa;
      lane = 1;
      break;
    case 2: {
      const bool left = world().random().Range(0, 2) == 0;
      trigger = left ? "Left" : "Right";
      poolIndex = kDrunk;
      lane = left ? 0 : 2;
      break;
    }
    default:
      trigger = "Down";
      poolIndex = kTable;
      lane = 1;
      break;
  }
  ++tutorialIteration;

  ObjectPooler* pool = Pool(poolIndex);
  engine::SceneObject* obj = pool ? pool->GetPooledObject() : nullptr;
  engine::SceneObject* laneObj = static_cast<size_t>(lane) < laneList.size()
                                     ? laneList[static_cast<size_t>(lane)].get()
                                     : nullptr;
  if (!obj || !laneObj) {
    // Nothing to show: try the same step again on the next call rather than stall the tutorial,
    // which waits for a judgement of an obstacle that never came.
    kLog.Error("ObstacleManager has no obstacle or lane for tutorial step " + std::to_string(step) +
               "; check the templates and the three lanes");
    tutorialIteration = step;
    nextTutorialSpawn = true;
    return;
  }

  auto* obstacle = obj->GetComponent<ObjectSuperClass>();
  if (obstacle) {
    if (lane == 2) obstacle->SetInputType(true);
    if (lane == 0) obstacle->SetInputType(false);
  }
  if (engine::SceneObject* indicator = tutorial.get()) {
    const float areaY = [] {
      const engine::Component* area = static_instance::Get(RunState::cleaningArea);
      return area ? area->object().position().y : 0.0f;
    }();
    indicator->SetPosition({laneObj->position().x, areaY});
  }
  tutorialGesture_ = trigger;
  StartRoutine(WaitToTutorialIndicator(std::move(trigger)));
  Place(*obj, *laneObj);
  if (obstacle) obstacle->OnPlace();
  obj->SetActive(true);
  TraceSpawn(*obj, lane, poolIndex, true);
}

int ObstacleManager::selectLaneIndex() {
  const float r = reduceByPercent;
  for (int i = 0; i < kLaneCount; ++i) {
    float weight;
    if (i == lastLaneIndex) {
      if (skipMiddleLane) {
        weight = 0.0f;
        skipMiddleLane = false;
      } else {
        weight = kLaneWeight - r;
      }
    } else {
      weight = kLaneWeight + r * 0.5f;
    }
    lanePercent[static_cast<size_t>(i)] = weight;
  }
  const float v = world().random().Value();
  int chosen = 0;  // a draw above the total (0.999 by default) falls to lane 0
  float sum = 0.0f;
  for (int i = 0; i < kLaneCount; ++i) {
    sum += lanePercent[static_cast<size_t>(i)];
    if (v <= sum) {
      chosen = i;
      break;
    }
  }
  lastLaneIndex = chosen;
  return chosen;
}

int ObstacleManager::selectPoolIndex(int laneIndex) {
  const float v = world().random().Value();
  const auto n = static_cast<float>(middleNumOfObjects);
  float sum = 0.0f;
  if (laneIndex == 1) {
    // Middle lane: TRASH, SOFA or TABLE. A SOFA or TABLE here blanks the middle lane for the
    // next lane draw, so the player is never asked to jump or slide twice in a row there.
    const float s = Share(kCup) / n + Share(kDrunk) / n + Share(kLiquid) / n;
    const int candidates[3] = {kCup, kSofa, kTable};
    const float weights[3] = {s, s + Share(kSofa), s + Share(kTable)};
    for (int i = 0; i < 3; ++i) {
      sum += weights[i];
      if (v <= sum) {
        if (candidates[i] == kSofa || candidates[i] == kTable) skipMiddleLane = true;
        return candidates[i];
      }
    }
    return kCup;
  }
  // Side lanes: TRASH or DRUNK; the rest of the range falls to TRASH.
  const float s = Share(kLiquid) / n + Share(kSofa) / n + Share(kTable) / n;
  const int candidates[2] = {kCup, kDrunk};
  const float weights[2] = {s + Share(kCup), s + Share(kDrunk)};
  for (int i = 0; i < 2; ++i) {
    sum += weights[i];
    if (v <= sum) return candidates[i];
  }
  return kCup;
}

void ObstacleManager::CleanLanes() {
  for (const auto& h : objectPools)
    if (ObjectPooler* pool = h.get()) pool->DeactivateObjects();
}

engine::Routine ObstacleManager::WaitToTutorialIndicator(std::string trigger) {
  co_await engine::WaitSeconds{kTutorialIndicatorDelay};
  if (engine::SceneObject* indicator = tutorial.get()) indicator->SetActive(true);
  if (engine::Animator* anim = tutorialAnim.get()) anim->SetTrigger(trigger);
}

// ------------------------------------------------------------------------------ helpers

ObjectsSkin* ObstacleManager::SelectedSkin() {
  if (_objectSkins.empty()) {
    if (!warnedSkinIndex_) {
      warnedSkinIndex_ = true;
      kLog.Error(
          "ObstacleManager's _objectSkins is empty; give it one ObjectsSkin per "
          "shop skin. Obstacles keep their template sprites");
    }
    return nullptr;
  }
  const int index = ItemFlagsHelper::ToIndex(RunState::GetSelectedItem());
  if (index >= 0 && static_cast<size_t>(index) < _objectSkins.size())
    return _objectSkins[static_cast<size_t>(index)].get();
  // A stored selection that no skin has, or a damaged value (negative: index 31): reading the
  // array there would run past it. Dress in the first skin instead.
  if (!warnedSkinIndex_) {
    warnedSkinIndex_ = true;
    kLog.Warning("ObstacleManager has no obstacle skin for shop item index " +
                 std::to_string(index) + " (" + std::to_string(_objectSkins.size()) +
                 " in _objectSkins); using the first. Add a skin for every shop item");
  }
  return _objectSkins[0].get();
}

void ObstacleManager::Place(engine::SceneObject& obj, engine::SceneObject& lane) {
  const engine::Vec2 top = lane.position();
  obj.SetPosition({top.x, top.y});
  // Stopped, so that the first physics step does not carry it by its previous trip's velocity
  // before the lane sets the current one.
  if (auto* body = obj.GetComponent<engine::Body>()) body->SetVelocity({0.0f, 0.0f});
}

float ObstacleManager::Share(int poolIndex) const {
  return static_cast<size_t>(poolIndex) < obstaclePercentage.size()
             ? obstaclePercentage[static_cast<size_t>(poolIndex)]
             : 0.0f;
}

ObjectPooler* ObstacleManager::Pool(int poolIndex) const {
  return poolIndex >= 0 && poolIndex < kPoolCount
             ? objectPools[static_cast<size_t>(poolIndex)].get()
             : nullptr;
}
