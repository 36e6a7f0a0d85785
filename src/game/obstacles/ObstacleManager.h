#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/Enums.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"

namespace engine {
class Animator;
}
class ObjectPooler;
class ObjectsSkin;

// The obstacle spawner. A timer calls SpawnObstacle once per beat: it draws a lane and a kind,
// takes an idle object of that kind from its pool, places it at the top of the lane and shows
// it; the lane then sets it moving. In the tutorial a second timer calls SpawnTutorialObstacle,
// which spawns a fixed teaching sequence one obstacle at a time and, 4.5 s later, shows the
// gesture hint over the cleaning area. The spawner also turns the beat into the lanes' and the
// ground's speed.
//
// Pool index (the spawner's own order, not ObjectType's):
//   0 cup -> TRASH (tap)     1 drunk -> DRUNK (swipe left in lane 0, right in lane 2)
//   2 liquid -> LIQUID (never drawn)    3 sofa -> SOFA (swipe up)    4 table -> TABLE (swipe down)
// Lane index: the children of "Lanes" in child order; lane 1 is the middle lane.
//
// The draws are 32-bit float sums compared with v <= running sum; a draw above the total falls
// to index 0. With the default shares the middle lane gets TRASH 0.1833, SOFA 0.3833 and TABLE
// 0.4333, a side lane TRASH 0.60 and DRUNK 0.40.
class ObstacleManager : public engine::Component {
 public:
  static constexpr int kPoolCount = 5;
  static constexpr int kLaneCount = 3;
  // Pool indexes.
  static constexpr int kCup = 0;
  static constexpr int kDrunk = 1;
  static constexpr int kLiquid = 2;
  static constexpr int kSofa = 3;
  static constexpr int kTable = 4;
  // The lane draw's base weight.
  static constexpr float kLaneWeight = 0.333f;
  // Scaled seconds between a tutorial spawn and its gesture hint.
  // The hint shows this long after its obstacle's spawn: while the obstacle is still on its
  // way down the lane, so the player sees the gesture before it is due (it reaches the
  // cleaning area about 4.5 s after the spawn).
  static constexpr float kTutorialIndicatorDelay = 1.0f;

  // The one spawner, set when created; a second live one destroys its own object. Not cleared
  // when the spawner is destroyed (it then reads as empty).
  static engine::Handle<ObstacleManager> obstacleManager;

  // ---- scene-set: the templates, in pool index order
  engine::Template cupTemplate;
  engine::Template drunkTemplate;
  engine::Template liquidTemplate;
  engine::Template sofaTemplate;
  engine::Template tableTemplate;
  // One obstacle sprite set per selectable shop item. A selected item without an entry (a
  // stored selection no skin has, or a damaged negative value, index 31) uses the first skin and
  // logs one warning.
  std::vector<engine::Handle<ObjectsSkin>> _objectSkins;

  // ---- built when it starts
  std::vector<engine::ObjectHandle> laneList;
  std::array<engine::Handle<ObjectPooler>, kPoolCount> objectPools;
  // World-unit height from the first lane down to the cleaning area.
  float laneLength = 0.0f;
  // "TutorialIndicator" and its state machine (triggers "Tap", "Up", "Down", "Left", "Right").
  engine::ObjectHandle tutorial;
  engine::Handle<engine::Animator> tutorialAnim;

  // ---- shares and weights. Shares are read at indexes 0..4 only; a scene giving fewer than five
  // has the rest read as 0 (and is told so when the spawner starts).
  std::vector<float> obstaclePercentage{0.3f, 0.25f, 0.0f, 0.2f, 0.25f};
  int lastLaneIndex = 0;
  std::array<float, kLaneCount> lanePercent{};
  int middleNumOfObjects = 3;
  float reduceByPercent = 0.2f;

  // ---- spawning state; carried from spawn to spawn and across pieces of music
  bool beatSkip = false;
  bool spawnedLastBeat = false;
  bool skipMiddleLane = false;
  bool nextTutorialSpawn = true;
  int tutorialIteration = 0;
  // The trigger of the tutorial obstacle in play ("Tap", "Up", ...; "" before the first).
  const std::string& tutorialGesture() const { return tutorialGesture_; }

  void Created() override;
  void Started() override;
  void Destroyed() override;

  // speed = beat / 3 + laneLength / (speedReducer * beat); sets every lane and the ground to it
  // and returns it. SetLaneSpeed(0.5, 8) with laneLength 10 is 1/6 + 10/4 = 2.6667. An obstacle
  // then needs laneLength / speed seconds to the cleaning area, a little under speedReducer
  // beats. A beat or speedReducer of 0 or less is refused (logged) and returns the speed in use.
  float SetLaneSpeed(float beat, int speedReducer);
  // Each call starts one more timer calling the spawn every `beat` seconds of scaled time, the
  // first `beat` seconds from now; a cancel stops all of them.
  void InvokeSpawning(float beat);
  void InvokeTutorialSpawning(float beat);
  void CancelSpawning();
  void CancelTutorialSpawning();

  // The timers' operations.
  void SpawnObstacle();
  void SpawnTutorialObstacle();

  // Weighted draws, exactly as the tuning tables assume (see the class comment).
  int selectLaneIndex();
  int selectPoolIndex(int laneIndex);

  void BeatSkip(bool isBeatSkip) { beatSkip = isBeatSkip; }
  // Hides every obstacle at once, back to its pool (pool index order).
  void CleanLanes();
  float GetLaneLength() const { return laneLength; }
  // The shares themselves, shared with the caller (the score reads them).
  std::vector<float>& GetObstaclePercentage() { return obstaclePercentage; }
  bool GetNextTutorialSpawn() const { return nextTutorialSpawn; }
  void SetNextTutorialSpawn(bool value) { nextTutorialSpawn = value; }

  // Waits kTutorialIndicatorDelay of scaled time, then shows the tutorial indicator and fires
  // `trigger` on it.
  // Several may be waiting at once.
  engine::Routine WaitToTutorialIndicator(std::string trigger);

  // The skin of the selected shop item (see _objectSkins), or nullptr when there are none.
  ObjectsSkin* SelectedSkin();

 private:
  // Puts a pooled object at the top of `lane`, stopped, for the lane to set moving.
  void Place(engine::SceneObject& obj, engine::SceneObject& lane);
  float Share(int poolIndex) const;
  ObjectPooler* Pool(int poolIndex) const;

  bool warnedSkinIndex_ = false;
  // One trace line per spawn when the run trace is on.
  void TraceSpawn(engine::SceneObject& obj, int lane, int poolIndex, bool tutorialSpawn) const;
  static ObjectType KindOfPool(int poolIndex);
  std::string tutorialGesture_;
};
