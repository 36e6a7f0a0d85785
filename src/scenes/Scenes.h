#pragma once

namespace engine {
class World;
}

namespace scenes {

inline constexpr const char* kMainMenuScene = "MainMenuScene";
inline constexpr const char* kGameScene = "SampleScene";

// Registers the game's scenes with the world, so they can be loaded by name.
void RegisterAll(engine::World& world);

}  // namespace scenes
