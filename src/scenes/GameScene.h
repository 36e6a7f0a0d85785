#pragma once

#include <string>
#include <vector>

namespace engine {
class World;
class SceneObject;
}  // namespace engine
class MusicController;

namespace scenes {

// The pieces of a run, in play order: the tutorial piece, then the game pieces. Each name is an
// event of the sound bank and a state of its switch "Song".
std::vector<std::string> GameMusicNames();

// "SampleScene": camera and canvas, then the parts of GameSceneParts.h in order.
void BuildGameScene(engine::World& world);

// The music controller on a root object "MusicController". A list of fewer than two names is
// refused with an error line and nothing is made: the run needs the tutorial piece and at least
// one game piece for every index the controller can reach.
MusicController* BuildMusicController(engine::World& world, std::vector<std::string> musicsNames);

}  // namespace scenes
