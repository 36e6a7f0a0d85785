#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/StaticInstance.h"
#include "engine/Camera.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiInputRouter.h"
#include "game/music/RecordingSoundPort.h"
#include "game/run/GameManager.h"
#include "platform/ads/AdService.h"
#include "scenes/Scenes.h"
#include "support/EngineFixture.h"

// The real "MainMenuScene" (and the game scene behind PLAY), a recording fake in place of the
// sound engine and an ad service whose results the test hands out. Presses go through the UI
// input router at a control's centre on the screen, as a finger's would.
class MenuSceneFixture : public EngineFixture {
 protected:
  // Ready at once, always showable; Show keeps the callback for Deliver.
  class FakeAds : public platform::ads::AdService {
   public:
    void Initialize(std::string_view, bool) override { initialized = true; }
    bool IsInitialized() const override { return initialized; }
    bool IsReady(std::string_view) const override { return ready && !pending; }
    std::optional<platform::ads::AdContent> GetContent(std::string_view id) override {
      return platform::ads::AdContent{std::string(id), true, true};
    }
    void Show(const platform::ads::AdContent& content, platform::ads::ShowCallback done) override {
      shown.push_back(content.placementId);
      pending = std::move(done);
    }
    bool IsShowing() const override { return static_cast<bool>(pending); }
    // The video closes with `result`.
    void Deliver(platform::ads::ShowResult result) {
      auto done = std::move(pending);
      pending = nullptr;
      if (done) done(result);
    }
    bool initialized = false;
    bool ready = true;
    platform::ads::ShowCallback pending;
    std::vector<std::string> shown;
  };

  void SetUp() override {
    EngineFixture::SetUp();
    sound.Install();
    platform::ads::AdServices::Set(&ads);
    scenes::RegisterAll(world());
    router = std::make_unique<engine::UiInputRouter>(world());
  }
  void TearDown() override {
    router.reset();
    EngineFixture::TearDown();
  }

  void LoadMenu() {
    world().LoadSceneNow(scenes::kMainMenuScene);
    Step();
  }

  // The screen centre of a named object's rectangle.
  engine::Vec2 CentreOf(const std::string& name) {
    engine::SceneObject* obj = world().Find(name);
    EXPECT_NE(obj, nullptr) << name << " is not on screen";
    if (!obj) return {};
    return engine::Canvas::ScreenCentreOf(*obj).value_or(engine::Vec2{});
  }
  // A finger down and up on the control, then a frame.
  void Tap(const std::string& name) { TapAt(CentreOf(name)); }
  void TapAt(engine::Vec2 at) {
    router->PointerDown(0, at);
    Step();
    router->PointerUp(0, at);
    Step();
  }

  engine::SceneObject* Obj(const std::string& name) { return world().FindIncludingInactive(name); }
  bool Active(const std::string& name) {
    engine::SceneObject* o = Obj(name);
    return o && o->activeInHierarchy();
  }
  std::string Layer(const std::string& canvasObject) {
    engine::SceneObject* o = Obj(canvasObject);
    auto* c = o ? o->GetComponent<engine::Canvas>() : nullptr;
    return c ? c->sortingLayer : "<none>";
  }
  GameManager* gm() { return static_instance::Get(GameManager::gameManager); }

  RecordingSoundPort sound;
  FakeAds ads;
  std::unique_ptr<engine::UiInputRouter> router;
};
