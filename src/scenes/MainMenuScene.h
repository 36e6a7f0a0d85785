#pragma once

namespace engine {
class World;
}

namespace scenes {

// "MainMenuScene": the loader that makes the game controller, the camera, the menu canvas and
// the start button ("StartButton") that begins a run 0.4 s after it is pressed.
void BuildMainMenuScene(engine::World& world);

}  // namespace scenes
