#pragma once

namespace engine {
class World;
}

namespace scenes {

// "MainMenuScene": the loader that makes the game controller, the camera, the ad controller,
// the menu's Score (best-score texts), the main menu (Play "StartButton", "ShopButton",
// "FreeCoinsButton", "SocialButton", "ExitButton", the wallet and the best score), the shop
// ("Shop"), the ad menu ("AdMenu") and the intro ("Cutscene").
void BuildMainMenuScene(engine::World& world);

}  // namespace scenes
