#include "platform/GameConfig.h"

#include <gtest/gtest.h>

#include "engine/Log.h"
#include "platform/settings/ScratchFolder.h"

namespace {

using platform::GameConfig;

class GameConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Log::BeginCapture(); }
  void TearDown() override { engine::Log::EndCapture(); }
  static bool Error(std::string_view fragment) {
    return engine::Log::Contains(engine::LogLevel::Error, fragment);
  }
  GameConfig config;
};

TEST_F(GameConfigTest, TheShippedFileLoadsCleanly) {
  EXPECT_TRUE(config.LoadFile(GameConfig::DefaultFile()));
  EXPECT_FALSE(config.leaderboardId.empty());
  EXPECT_TRUE(engine::Log::Captured().empty());
}

TEST_F(GameConfigTest, AFileSetsItsValues) {
  EXPECT_TRUE(config.LoadText(R"({"leaderboardId": "CgkI_board.1"})", "test.json"));
  EXPECT_EQ(config.leaderboardId, "CgkI_board.1");
}

TEST_F(GameConfigTest, EveryProblemIsOneErrorNamingTheFileAndTheKeyKeepsItsDefault) {
  const std::string builtIn = GameConfig{}.leaderboardId;
  struct Case {
    const char* text;
    const char* fragment;
  };
  const Case cases[] = {
      {"{\n  \"leaderboardId\": \"a\",\n  oops\n}", "line 3, column 3"},
      {"[1, 2]", "must hold one JSON object"},
      {R"({"leaderboardId": 7})", "must be a text in double quotes, not number"},
      {R"({"leaderboardId": "two words"})", "cannot be \"two words\""},
      {R"({})", "does not set \"leaderboardId\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    engine::Log::ClearCaptured();
    GameConfig fresh;
    EXPECT_FALSE(fresh.LoadText(c.text, "assets/config.json"));
    EXPECT_TRUE(Error("assets/config.json"));
    EXPECT_TRUE(Error(c.fragment));
    EXPECT_EQ(fresh.leaderboardId, builtIn);
  }
}

TEST_F(GameConfigTest, AnUnknownKeyIsReportedWithTheKnownOnesAndTheRestStillApplies) {
  EXPECT_FALSE(config.LoadText(R"({"leaderbordId": "x", "leaderboardId": "real"})", "c.json"));
  EXPECT_TRUE(Error("unknown setting \"leaderbordId\""));
  EXPECT_TRUE(Error("Known settings: leaderboardId"));
  EXPECT_EQ(config.leaderboardId, "real");
}

TEST_F(GameConfigTest, AMissingFileIsAnErrorWithTheFix) {
  settings_test::ScratchFolder folder;
  EXPECT_FALSE(config.LoadFile(folder / "config.json"));
  EXPECT_TRUE(Error("cannot be opened"));
  EXPECT_TRUE(Error("BEATSWEEP_ASSET_DIR"));
}

TEST_F(GameConfigTest, ACommandLineOverrideReplacesOneValueOrIsRefusedLeavingItAlone) {
  EXPECT_TRUE(config.ApplyOverride("leaderboardId=from.cli"));
  EXPECT_EQ(config.leaderboardId, "from.cli");
  for (const char* bad : {"leaderboardId", "nosuch=1", "leaderboardId=has space"}) {
    engine::Log::ClearCaptured();
    EXPECT_FALSE(config.ApplyOverride(bad)) << bad;
    EXPECT_EQ(engine::Log::Captured().size(), 1u) << bad;
    EXPECT_EQ(config.leaderboardId, "from.cli");
  }
  EXPECT_FALSE(config.ApplyOverrides({"leaderboardId=a.b", "x=y"}));
  EXPECT_EQ(config.leaderboardId, "a.b");
}

}  // namespace
