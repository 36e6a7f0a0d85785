#pragma once

#include <span>
#include <string>

#include "engine/Color.h"
#include "engine/Vec2.h"
#include "engine/ui/Text.h"
#include "scenes/UiParts.h"

namespace engine {
class World;
class SceneObject;
class Button;
class RectTransform;
}  // namespace engine
class MenuScript;
class Shop;
class AdMenu;
class LeaderboardPanel;

// "MainMenuScene" is built in parts: the main menu panel and the intro (MainMenuScene.cpp), the
// shop (MenuShop.cpp), the ad menu (MenuAds.cpp) and the Leaderboard screen
// (MenuLeaderboard.cpp). Each panel is a canvas of its own; the menu's script (the Leaderboard
// screen itself) brings one in front by moving it to the "OnDisplay" layer. Canvas pixels of the
// 1080 x 1920 reference; y up, (0, 0) at the centre for the default anchors.
namespace scenes::menu {

using ui::kCream;
using ui::kGold;
using ui::kInk;
inline constexpr engine::Color kPanelFill = engine::Color::Hex(0x30275a);  // ui_panel's inside
using ui::kDim;

// On "Default" the menu's canvas sits above the other two, so a panel sent back is hidden under
// it; the intro is above everything.
inline constexpr int kShopOrder = 0;
inline constexpr int kAdMenuOrder = 0;
inline constexpr int kOptionsOrder = 0;
inline constexpr int kLeaderboardOrder = 0;
inline constexpr int kMainMenuOrder = 1;
inline constexpr int kCutsceneOrder = 100;

// The shared building pieces (UiParts.h), under the menu's names.
using ui::Label;
using ui::MakeButton;
using ui::Picture;
using ui::Place;
using ui::Shield;
using ui::Shielding;
using ui::Stretch;

// A panel's own canvas at the scene's root, on "Default".
engine::SceneObject* PanelCanvas(engine::World& world, const std::string& name, int sortingOrder);

// One skin's entry in the shop. The game's rows are in MenuShop.cpp, in the order of the skins'
// art; the first is the default skin, owned from the start.
struct ShopSkinRow {
  const char* prefix;   // the skin's sprite prefix
  const char* title;    // its name in the shop
  const char* tagline;  // one line under the name
  int price;            // coins
};
// The rows every later BuildShop lays out in place of the game's: a test hands in a fourth and
// fifth skin to see the list grow and scroll with the shop's code as it is. The rows must outlive
// the scenes built from them. An empty span, and a process-state reset, put the game's back.
void UseShopRows(std::span<const ShopSkinRow> rows);

// The shop, on its canvas. (MenuShop.cpp)
Shop* BuildShop(engine::World& world, MenuScript* menu);
// The coins-for-a-video offer, on its canvas. (MenuAds.cpp)
AdMenu* BuildAdMenu(engine::World& world, MenuScript* menu);
// The shared board's top ten and the player's line, on its canvas; binds the main menu's
// "LeaderboardButton" to open it. (MenuLeaderboard.cpp)
LeaderboardPanel* BuildLeaderboard(engine::World& world, engine::SceneObject* mainMenu);

}  // namespace scenes::menu
