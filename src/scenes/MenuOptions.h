#pragma once

#include <string>

namespace engine {
class World;
}
class OptionsScreen;

namespace scenes {

// The options screen on a canvas of its own at the scene's root ("OptionsCanvas", on
// `sortingLayer` at `sortingOrder`), closed. The menu brings it in front of its panels; the game
// scene opens it over the pause menu. (MenuOptions.cpp)
OptionsScreen* BuildOptionsScreen(engine::World& world, const std::string& sortingLayer,
                                  int sortingOrder);

}  // namespace scenes
