#include "app/run/ScreenshotReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/run/GameSession.h"
#include "app/run/HeadlessRunner.h"
#include "common/ProcessState.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Services.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The report beside a screenshot is read by scripts and tests that check a picture: its bytes
// are a format. The world is the headless one, whose virtual clock makes every number exact:
// 15 s (900 frames at 60 fps) into a perfect player's first launch, the tutorial's sofa
// coming down the middle lane, seven points scored. The window writes the same report.
TEST(ScreenshotReportTest, ATutorialFrameIsReportedByteForByte) {
  const test_support::TempFolder folder("screenshot-report");
  const fs::path& dir = folder.path();
  ProcessState::ResetAll();
  engine::Log::BeginCapture();
  {
    AppOptions o;
    o.headless = true;
    o.autoplay = "perfect";
    o.seed = 3;
    o.noIntro = true;
    o.dataDir = (dir / "data").string();
    o.configDir = (dir / "config").string();
    HeadlessRunner runner(o);
    runner.Begin();
    for (int i = 0; i < 900; ++i) ASSERT_TRUE(runner.StepFrame());
    WriteScreenshotReport(runner.session().world(), (dir / "shot.png").string());
    runner.Finish();
  }
  engine::Log::EndCapture();
  ProcessState::ResetAll();
  platform::Services::Reset();

  std::ifstream in(dir / "shot.png.json", std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  const std::string picture = (dir / "shot.png").string();
  EXPECT_EQ(got.str(), "{\n  \"picture\": \"" + picture + R"(",
  "frame": 900,
  "time": 15.000000000000325,
  "realTime": 15.000000000000325,
  "scene": "SampleScene",
  "phase": "TUTORIAL",
  "score": "SCORE\n7",
  "life": 53.0,
  "stageCleared": {
    "active": false,
    "alpha": 0.0
  },
  "player": {
    "state": "Idle",
    "sprite": "default_player_idle_0"
  },
  "screens": {
    "offer": false,
    "counter": null,
    "wallet": null,
    "gameOver": false,
    "polaroid": null,
    "yourScore": null,
    "coinsText": null,
    "newHighscore": false,
    "paused": false,
    "pauseMenu": false,
    "countIn": null,
    "video": false,
    "timeScale": 1.0
  },
  "obstacles": [
    {
      "kind": "SOFA",
      "x": 0.0,
      "y": 3.448619842529297,
      "cleaned": false
    }
  ],
  "kinds": [
    "SOFA"
  ]
}
)");
  fs::remove_all(dir);
}

// A window's report ends with the texts its picture shows, in window pixels rounded to whole
// ones: the glyphs' box, and the picture around the text or null.
TEST(ScreenshotReportTest, AWindowsReportListsItsTextsWithTheirBoxes) {
  const fs::path dir = fs::path(::testing::TempDir()) / "screenshot-report-texts";
  fs::remove_all(dir);
  fs::create_directories(dir);
  engine::World world;
  const std::vector<ShownText> texts{
      {"PLAY", {120.4f, 300.6f, 80.0f, 40.0f}, std::array<float, 4>{100.0f, 290.0f, 320.0f, 80.0f}},
      {"HIGHSCORE\n0", {400.0f, 10.0f, 120.0f, 50.0f}, std::nullopt}};
  WriteScreenshotReport(world, (dir / "shot.png").string(), &texts);
  std::ifstream in(dir / "shot.png.json", std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  const std::string text = got.str();
  const size_t at = text.find("  \"texts\"");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at), R"(  "texts": [
    {
      "text": "PLAY",
      "box": [
        120,
        301,
        80,
        40
      ],
      "parent": [
        100,
        290,
        320,
        80
      ]
    },
    {
      "text": "HIGHSCORE\n0",
      "box": [
        400,
        10,
        120,
        50
      ],
      "parent": null
    }
  ]
}
)");
  fs::remove_all(dir);
}

}  // namespace
