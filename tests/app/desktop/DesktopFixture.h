#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/SortingLayers.h"
#include "engine/World.h"
#include "support/TempFolder.h"

// Sets an environment variable (or unsets it, for nullptr) for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// SDL without a display: the dummy video driver and the software renderer (byte-identical
// pictures everywhere; an environment variable still overrides either), a fresh World, log
// lines captured, and a fresh temporary folder of its own for manifests and pictures.
class DesktopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    engine::Log::BeginCapture();
    engine::SortingLayers::Reset();
    engine::Camera::ResetScreenSize();
    world_ = std::make_unique<engine::World>();
    dir_ = test_support::NewTempFolder(
        std::string("app-") +
        ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name());
  }
  void TearDown() override {
    world_.reset();
    engine::SortingLayers::Reset();
    engine::Camera::ResetScreenSize();
    engine::Log::EndCapture();
    std::filesystem::remove_all(dir_);
  }

  engine::World& world() { return *world_; }
  engine::SceneObject* Make(const std::string& name, engine::SceneObject* parent = nullptr) {
    return world_->CreateObject(name, parent);
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world_->Frame(1.0 / 60.0);
  }
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path Write(const std::string& name, const std::string& text) {
    const auto p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // How many captured log lines contain `fragment`.
  static int LogCount(std::string_view fragment) {
    int n = 0;
    for (const auto& line : engine::Log::Captured())
      if (line.text.find(fragment) != std::string::npos) ++n;
    return n;
  }

 private:
  std::unique_ptr<engine::World> world_;
  std::filesystem::path dir_;
};
