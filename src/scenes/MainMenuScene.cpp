#include "scenes/MainMenuScene.h"

#include "engine/Camera.h"
#include "engine/Color.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/GameLoader.h"
#include "scenes/GameManagerPrefab.h"
#include "scenes/MenuStartControl.h"

namespace scenes {

void BuildMainMenuScene(engine::World& world) {
  // The loader comes first, so the controller exists before anything else in the menu starts.
  world.CreateObject("GameLoader")->AddComponent<GameLoader>()->gameManager = GameManagerPrefab();

  engine::SceneObject* camera = world.CreateObject("Main Camera");
  camera->SetTag(std::string(engine::Camera::kMainCameraTag));
  camera->AddComponent<engine::Camera>();

  engine::SceneObject* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  canvas->AddComponent<engine::RectTransform>();

  // The night street behind the menu, stretched over the whole canvas, and the logo above.
  engine::SceneObject* backdrop = world.CreateObject("Backdrop", canvas);
  auto* fill = backdrop->AddComponent<engine::RectTransform>();
  fill->anchorMin = {0.0f, 0.0f};
  fill->anchorMax = {1.0f, 1.0f};
  fill->sizeDelta = {0.0f, 0.0f};
  backdrop->AddComponent<engine::Image>()->sprite = "ui_menu_backdrop";
  engine::SceneObject* logo = world.CreateObject("Logo", canvas);
  auto* logoRect = logo->AddComponent<engine::RectTransform>();
  logoRect->anchoredPosition = {0.0f, 420.0f};
  logoRect->sizeDelta = {860.0f, 520.0f};
  auto* logoImage = logo->AddComponent<engine::Image>();
  logoImage->sprite = "ui_logo";
  logoImage->preserveAspect = true;

  engine::SceneObject* menu = world.CreateObject("MainMenu", canvas);
  auto* control = menu->AddComponent<MenuStartControl>();

  engine::SceneObject* start = world.CreateObject("StartButton", menu);
  auto* rect = start->AddComponent<engine::RectTransform>();
  rect->anchoredPosition = {0.0f, -200.0f};
  rect->sizeDelta = {480.0f, 160.0f};
  start->AddComponent<engine::Image>()->sprite = "ui_button";
  start->AddComponent<engine::Button>()->onClick.AddListener(control,
                                                             &MenuStartControl::StartPressed);
  engine::SceneObject* label = world.CreateObject("Text", start);
  label->AddComponent<engine::RectTransform>()->sizeDelta = {480.0f, 160.0f};
  auto* text = label->AddComponent<engine::Text>("PLAY");
  text->fontSize = 72;
  text->bold = true;
  text->color = engine::Color::Hex(0x2a1b4d);  // dark on the light button
}

}  // namespace scenes
