#include "scenes/MainMenuScene.h"

#include "engine/Camera.h"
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
}

}  // namespace scenes
