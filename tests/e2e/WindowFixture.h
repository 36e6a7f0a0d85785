#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "XvfbGame.h"
#include "engine/Log.h"
#include "platform/settings/DataFolder.h"
#include "platform/settings/FileSettingsStore.h"
#include "support/TempFolder.h"

// Whole runs of the real window under Xvfb: a fresh folder of its own per test under TMPDIR
// (kept after the test, so its pictures, trace and log can be looked at), skipped only
// where the X tools are not installed (scripts/install-deps.sh installs them).
class WindowFixture : public ::testing::Test {
 protected:
  // Whether the test sends X input (xdotool) besides running the window.
  virtual bool realInput() const { return false; }

  void SetUp() override {
    if (const std::string missing = XvfbGame::MissingTools(realInput()); !missing.empty())
      GTEST_SKIP() << "window tests need " << missing
                   << " on PATH; scripts/install-deps.sh installs them (xvfb, xauth, xdotool)";
    dir = test_support::NewTempFolder("window");
    std::filesystem::create_directories(dir / "data");
  }

  // A player who has done the tutorial: the game starts in NOOB.
  void SeedTutorialDone() {
    engine::Log::BeginCapture();  // the store's "no settings file yet" is expected here
    platform::FileSettingsStore store(platform::DataFolder::SettingsFile(dir / "data"));
    store.SetInt("TutorialDone", 1);
    const bool flushed = store.Flush();
    engine::Log::EndCapture();
    ASSERT_TRUE(flushed);
  }

  std::string Path(const std::string& name) const { return (dir / name).string(); }

  static std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir;

 private:
  // Removes the test's folder once the game (declared after it, so gone first) has stopped; a
  // failed test keeps it, with the game's logs and pictures, to look at.
  struct RemoveWhenPassed {
    const std::filesystem::path& dir;
    ~RemoveWhenPassed() {
      std::error_code ignored;
      if (!dir.empty() && !::testing::Test::HasFailure()) std::filesystem::remove_all(dir, ignored);
    }
  } removeWhenPassed{dir};

 protected:
  XvfbGame game;
};
