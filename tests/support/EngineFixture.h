#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/ProcessState.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "platform/settings/MemorySettingsStore.h"

// A fresh process for every test: all game statics reset, a new World, log lines captured.
// Time moves only when the test steps frames.
class EngineFixture : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  void SetUp() override;
  void TearDown() override;

  engine::World& world() { return *world_; }
  engine::Time& time() { return world_->time(); }
  engine::Input& input() { return world_->input(); }

  engine::SceneObject* Make(const std::string& name, engine::SceneObject* parent = nullptr) {
    return world_->CreateObject(name, parent);
  }

  // Steps `frames` frames of `realDelta` seconds each at the current time scale.
  void Step(int frames = 1, double realDelta = kFrame);
  // Steps whole frames until at least `seconds` of real time have passed.
  void StepSeconds(double seconds, double realDelta = kFrame);
  void SetTimeScale(float scale) { world_->time().timeScale = scale; }

  // Touches in screen pixels; they reach the game at the next frame's input step.
  void TouchDown(int finger, float x, float y) { input().PointerDown(finger, {x, y}); }
  void TouchMove(int finger, float x, float y) { input().PointerMove(finger, {x, y}); }
  void TouchUp(int finger, float x, float y) { input().PointerUp(finger, {x, y}); }
  void PressKey(engine::Key key) { input().KeyPressed(key); }

  void FeedRandom(std::initializer_list<float> values) { world_->random().FeedValues(values); }
  void FeedRandomInts(std::initializer_list<int> values) { world_->random().FeedInts(values); }

  bool LogContains(std::string_view fragment) const { return engine::Log::Contains(fragment); }

  // The game's settings store for this test (in memory; installed in platform::Services).
  platform::MemorySettingsStore& settings() { return *settings_; }

 private:
  std::unique_ptr<platform::MemorySettingsStore> settings_;
  std::unique_ptr<engine::World> world_;
};
