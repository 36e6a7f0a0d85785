#pragma once

namespace engine {
class World;
class SceneObject;
}  // namespace engine

// "SampleScene" is built in parts, one per subsystem, each in its own file. The game scene's
// builder calls them in this order; each part may Find objects that earlier parts made.
namespace scenes {

struct GameSceneRoots {
  engine::SceneObject* canvas = nullptr;  // the main UI canvas (score, buttons, screens)
};

// Loader, music controller, "TutorialIndicator", "PauseButton", camera. (GameScene.cpp)
void BuildGameFlow(engine::World& world, GameSceneRoots& roots);
// "Lanes", pools, obstacle templates, out-of-bounds volume, spawner, ground.
// (GameSceneObstacles.cpp)
void BuildObstacles(engine::World& world, GameSceneRoots& roots);
// Cleaning area, "GradeArea", detectors, input trails. (GameSceneJudging.cpp)
void BuildJudging(engine::World& world, GameSceneRoots& roots);
// Score texts, life bar, "CleaningAreaStart", banner. (GameSceneScoring.cpp)
void BuildScoring(engine::World& world, GameSceneRoots& roots);
// The zone's band and the player character. (GameSceneDecor.cpp)
void BuildDecor(engine::World& world, GameSceneRoots& roots);
// The continue offer, the game-over screen, the pause menu, the count-in and the ad controller,
// on their own canvas above the others. (GameSceneScreens.cpp)
void BuildScreens(engine::World& world, GameSceneRoots& roots);

}  // namespace scenes
