/*
 * Checks how GameConfig takes settings from a JSON file, from JSON text and from key=value
 * overrides. Each route returns false when something was refused and explains it in the log, so
 * the tests read both the return value and the captured lines. A refused value leaves the field as
 * it was, while good values beside it are still applied.
 */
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
  // Matches part of an error line, so tests pin the telling words and not the full message.
  static bool Error(std::string_view fragment) {
    return engine::Log::Contains(engine::LogLevel::Error, fragment);
  }
  GameConfig config;
};

TEST_F(GameConfigTest, TheShippedFileLoadsCleanly) {
  EXPECT_TRUE(config.LoadFile(GameConfig::DefaultFile()));
  EXPECT_FALSE(config.leaderboardId.empty());
  // Holds for lines of any level, so even an informational message on a good load would fail here.
  EXPECT_TRUE(engine::Log::Captured().empty());
}

TEST_F(GameConfigTest, AFileSetsItsValues) {
  // The number is given as a quoted text and converted by AdReadySeconds(). Since an unknown key
  // makes the load return false, success also shows that socialLink is a known one.
  EXPECT_TRUE(config.LoadText(R"({"leaderboardId": "CgkI_board.1", "adStoreId": "42",
                                  "adMode": "never", "adReadySeconds": "0.25",
                                  "socialLink": "https://example.org/page",
                                  "leaderboardUrl": "http://127.0.0.1:8080"})",
                              "test.json"));
  EXPECT_EQ(config.leaderboardId, "CgkI_board.1");
  EXPECT_EQ(config.leaderboardUrl, "http://127.0.0.1:8080");
  EXPECT_EQ(config.adStoreId, "42");
  EXPECT_EQ(config.adMode, "never");
  EXPECT_DOUBLE_EQ(config.AdReadySeconds(), 0.25);
}

TEST_F(GameConfigTest, BadAdSettingsAreRefusedOneLineEachAndKeepTheirDefaults) {
  const GameConfig defaults;
  // The list covers trailing letters, an empty value, a word outside the accepted modes, a
  // negative number, a unit suffix, and "nan", which common number parsers accept.
  for (const char* bad : {"adStoreId=12a", "adStoreId=", "adMode=sometimes", "adReadySeconds=-1",
                          "adReadySeconds=1.5s", "adReadySeconds=nan"}) {
    // Without this, lines from the previous case would add to the count of one expected below.
    engine::Log::ClearCaptured();
    GameConfig fresh;
    EXPECT_FALSE(fresh.ApplyOverride(bad)) << bad;
    EXPECT_EQ(engine::Log::Captured().size(), 1u) << bad;
    EXPECT_EQ(fresh.adStoreId, defaults.adStoreId);
    EXPECT_EQ(fresh.adMode, defaults.adMode);
    EXPECT_EQ(fresh.adReadySeconds, defaults.adReadySeconds);
  }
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
      {R"({"leaderboardId": 7})", "\"leaderboardId\" must be a text in double quotes (found 7)"},
      {R"({"leaderboardId": "two words"})", "cannot be \"two words\""},
      {R"({})", "\"leaderboardId\" is missing: add it as a text in double quotes"},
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
  // A false result does not mean nothing changed: the misspelt key is reported, yet the correct
  // one after it is applied.
  EXPECT_FALSE(config.LoadText(R"({"leaderbordId": "x", "leaderboardId": "real"})", "c.json"));
  EXPECT_TRUE(Error("unknown setting \"leaderbordId\""));
  EXPECT_TRUE(Error("Known settings: leaderboardId"));
  EXPECT_EQ(config.leaderboardId, "real");
}

TEST_F(GameConfigTest, AMissingFileIsAnErrorWithTheFix) {
  settings_test::ScratchFolder folder;
  // The scratch folder has no such file, so the system's own reason must appear in the error,
  // along with the variable that moves the asset folder.
  EXPECT_FALSE(config.LoadFile(folder / "config.json"));
  EXPECT_TRUE(Error("cannot be read (No such file or directory)"));
  EXPECT_TRUE(Error("BEATSWEEP_ASSET_DIR"));
}

TEST_F(GameConfigTest, ACommandLineOverrideReplacesOneValueOrIsRefusedLeavingItAlone) {
  EXPECT_TRUE(config.ApplyOverride("leaderboardId=from.cli"));
  EXPECT_EQ(config.leaderboardId, "from.cli");
  // In turn: no equals sign, an unknown key, and a value with a space. Each must keep "from.cli",
  // the value set earlier, and not fall back to the default.
  for (const char* bad : {"leaderboardId", "nosuch=1", "leaderboardId=has space"}) {
    engine::Log::ClearCaptured();
    EXPECT_FALSE(config.ApplyOverride(bad)) << bad;
    EXPECT_EQ(engine::Log::Captured().size(), 1u) << bad;
    EXPECT_EQ(config.leaderboardId, "from.cli");
  }
  // One bad item makes the whole call return false, but the good item before it is not rolled
  // back.
  EXPECT_FALSE(config.ApplyOverrides({"leaderboardId=a.b", "x=y"}));
  EXPECT_EQ(config.leaderboardId, "a.b");
}

}  // namespace
