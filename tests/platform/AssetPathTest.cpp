#include "platform/AssetPath.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/GameConfig.h"
#include "platform/sound/SoundEngine.h"

namespace {

// Sets BEATSWEEP_ASSET_DIR for one test and puts back what was there.
class AssetPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = getenv("BEATSWEEP_ASSET_DIR")) {
      saved_ = v;
      hadValue_ = true;
    }
  }
  void TearDown() override {
    if (hadValue_)
      setenv("BEATSWEEP_ASSET_DIR", saved_.c_str(), 1);
    else
      unsetenv("BEATSWEEP_ASSET_DIR");
  }
  std::string saved_;
  bool hadValue_ = false;
};

// The sound bank once ignored the variable while the configuration honoured it: a game
// installed elsewhere read its settings from there and its music from the build tree.
TEST_F(AssetPathTest, TheVariableMovesEveryShippedFile) {
  setenv("BEATSWEEP_ASSET_DIR", "/opt/beatsweep/assets", 1);
  EXPECT_EQ(platform::AssetPath("sound/bank.json"), "/opt/beatsweep/assets/sound/bank.json");
  EXPECT_EQ(platform::sound::SoundEngine::DefaultBankPath(),
            "/opt/beatsweep/assets/sound/bank.json");
  EXPECT_EQ(platform::GameConfig::DefaultFile(), "/opt/beatsweep/assets/config.json");
}

TEST_F(AssetPathTest, UnsetOrEmptyMeansTheConfiguredAssetsFolder) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value)
      setenv("BEATSWEEP_ASSET_DIR", value, 1);
    else
      unsetenv("BEATSWEEP_ASSET_DIR");
    EXPECT_EQ(platform::AssetFolder(), BEATSWEEP_ASSET_DIR);
    EXPECT_EQ(platform::AssetPath("config.json"),
              std::filesystem::path(BEATSWEEP_ASSET_DIR) / "config.json");
  }
}

}  // namespace
