#pragma once

#include <span>
#include <string>

#include "engine/Color.h"
#include "engine/Vec2.h"
#include "engine/ui/Text.h"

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

inline constexpr engine::Color kInk = engine::Color::Hex(0x2a1b4d);  // dark text on light art
inline constexpr engine::Color kGold = engine::Color::Hex(0xFFD23F);
inline constexpr engine::Color kCream = engine::Color::Hex(0xFFF6E8);
inline constexpr engine::Color kPanelFill = engine::Color::Hex(0x30275a);  // ui_panel's inside
inline constexpr engine::Color kDim{0.04f, 0.02f, 0.10f, 0.78f};

// On "Default" the menu's canvas sits above the other two, so a panel sent back is hidden under
// it; the intro is above everything.
inline constexpr int kShopOrder = 0;
inline constexpr int kAdMenuOrder = 0;
inline constexpr int kOptionsOrder = 0;
inline constexpr int kLeaderboardOrder = 0;
inline constexpr int kMainMenuOrder = 1;
inline constexpr int kCutsceneOrder = 100;

engine::RectTransform* Place(engine::SceneObject* obj, engine::Vec2 position, engine::Vec2 size,
                             engine::Vec2 anchor = {0.5f, 0.5f});
void Stretch(engine::SceneObject* obj);
engine::Text* Label(engine::World& world, engine::SceneObject* parent, const std::string& name,
                    const std::string& text, engine::Vec2 position, engine::Vec2 size, int fontSize,
                    engine::Color color,
                    engine::TextAlignment alignment = engine::TextAlignment::Center);
engine::SceneObject* Picture(engine::World& world, engine::SceneObject* parent,
                             const std::string& name, const std::string& sprite,
                             engine::Vec2 position, engine::Vec2 size);
// A button: its picture, an optional icon (on the left of a label, or alone) and a label.
engine::Button* MakeButton(engine::World& world, engine::SceneObject* parent,
                           const std::string& name, const std::string& sprite,
                           engine::Vec2 position, engine::Vec2 size, const std::string& label,
                           const std::string& icon = "", int fontSize = 64);
// A control that takes presses and does nothing, drawn as its picture is set (not greyed).
engine::Button* Shielding(engine::SceneObject* obj);
// A full-screen shield, the first child of a panel's canvas: a press that misses the panel's
// buttons stops there instead of reaching a panel behind it.
void Shield(engine::World& world, engine::SceneObject* parent);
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
