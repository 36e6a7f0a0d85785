#include "platform/AssetPath.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "engine/Log.h"
#include "platform/GameConfig.h"
#include "platform/sound/SoundEngine.h"
#include "settings/ScratchFolder.h"

namespace {

using settings_test::ScratchFolder;

// Sets BEATSWEEP_ASSET_DIR for one test and puts back what was there.
class AssetPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = getenv("BEATSWEEP_ASSET_DIR")) {
      saved_ = v;
      hadValue_ = true;
    }
    engine::Log::BeginCapture();
  }
  void TearDown() override {
    engine::Log::EndCapture();
    if (hadValue_)
      setenv("BEATSWEEP_ASSET_DIR", saved_.c_str(), 1);
    else
      unsetenv("BEATSWEEP_ASSET_DIR");
  }
  std::string saved_;
  bool hadValue_ = false;
};

// The order is installed copy, build tree, variable: the first folder holding config.json wins,
// so an empty folder, a missing one or one with only some of the files never hides the next.
TEST_F(AssetPathTest, TheFirstFolderHoldingTheConfigurationWins) {
  ScratchFolder installed, buildTree, variable, half;
  for (const ScratchFolder* f : {&installed, &buildTree, &variable})
    ScratchFolder::Write(*f / "config.json", "{}");
  std::filesystem::create_directories(half / "sound");
  ScratchFolder::Write(half / "sound" / "bank.json", "{}");
  const std::filesystem::path missing = installed / "no-such-folder";
  const std::filesystem::path fallback = "/fallback";
  struct Case {
    std::vector<std::filesystem::path> candidates;
    std::filesystem::path expected;
  } cases[] = {
      {{installed.path(), buildTree.path(), variable.path()}, installed.path()},
      {{missing, buildTree.path(), variable.path()}, buildTree.path()},
      {{"", "", variable.path()}, variable.path()},
      {{half.path(), missing, variable.path()}, variable.path()},
      {{half.path(), missing, ""}, fallback},
      {{}, fallback},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::FirstAssetFolder(c.candidates, c.expected == fallback ? fallback : "/x"),
              c.expected);
}

// A test program runs from the build tree, where nothing is installed beside it: the build's own
// assets come before the variable, and a variable naming another folder is reported, not obeyed
// in silence.
TEST_F(AssetPathTest, TheBuildTreeComesBeforeTheVariable) {
  ScratchFolder other;
  ScratchFolder::Write(other / "config.json", "{}");
  setenv("BEATSWEEP_ASSET_DIR", other.path().c_str(), 1);
  EXPECT_EQ(platform::AssetFolder(), BEATSWEEP_ASSET_DIR);
  EXPECT_EQ(platform::sound::SoundEngine::DefaultBankPath(),
            std::string(BEATSWEEP_ASSET_DIR) + "/sound/bank.json");
  EXPECT_EQ(platform::GameConfig::DefaultFile(),
            std::filesystem::path(BEATSWEEP_ASSET_DIR) / "config.json");
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "BEATSWEEP_ASSET_DIR"));
  EXPECT_TRUE(engine::Log::Contains(other.path().string()));
}

TEST_F(AssetPathTest, UnsetEmptyOrTheSameFolderMeansTheBuildTreeQuietly) {
  const std::string sameFolder = std::string(BEATSWEEP_ASSET_DIR) + "/sound/..";
  for (const char* value : {static_cast<const char*>(nullptr), "", sameFolder.c_str()}) {
    if (value)
      setenv("BEATSWEEP_ASSET_DIR", value, 1);
    else
      unsetenv("BEATSWEEP_ASSET_DIR");
    EXPECT_EQ(platform::AssetFolder(), BEATSWEEP_ASSET_DIR);
    EXPECT_EQ(platform::AssetPath("config.json"),
              std::filesystem::path(BEATSWEEP_ASSET_DIR) / "config.json");
  }
  EXPECT_TRUE(engine::Log::Captured().empty());
}

}  // namespace
