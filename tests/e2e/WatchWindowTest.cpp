// The Leaderboard screen's Watch in the real window with real X input (xdotool): a click on
// LEADERBOARD and on WATCH plays the device's best run under a band that says whose it is,
// Escape brings the Leaderboard screen back, and the player's files are as they were. And a
// replay plays in the window at the pace it was recorded at.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "GameView.h"
#include "TraceTail.h"
#include "WindowFixture.h"
#include "app/run/HeadlessRunner.h"
#include "app/run/ReplayCheck.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

class WatchWindowTest : public WindowFixture {
 protected:
  bool realInput() const override { return true; }

  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const char* folder : {"data", "config"})
      if (fs::exists(dir / folder))
        for (const auto& e : fs::recursive_directory_iterator(dir / folder))
          if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = Slurp(e.path());
    return files;
  }
  // The texts a screenshot's report says were on screen, joined by '|'.
  std::string ShownTexts(const std::string& shot) {
    const nlohmann::json report = nlohmann::json::parse(Slurp(shot + ".json"), nullptr, false);
    std::string texts;
    if (report.is_object())
      for (const auto& t : report["texts"]) texts += t["text"].get<std::string>() + "|";
    return texts;
  }
  void Click(const std::string& window, engine::Vec2 at) {
    std::ostringstream cmd;
    cmd << "mousemove --window " << window << " " << static_cast<int>(at.x) << " "
        << static_cast<int>(at.y) << " mousedown 1 sleep 0.1 mouseup 1";
    ASSERT_TRUE(game.Xdotool(cmd.str()));
  }
  static bool WaitForFile(const fs::path& file, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
      if (fs::exists(file)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

TEST_F(WatchWindowTest, ClicksWatchTheBestRunAndEscapeComesBackToTheLeaderboard) {
  // The device's best run, made headless in this process (a sloppy player's whole run).
  {
    AppOptions made;
    made.headless = true;
    made.noIntro = true;
    made.autoplay = "sloppy";
    made.seed = 5;
    made.runs = 1;
    made.dataDir = Path("data");
    made.configDir = Path("config");
    ReplayCheck::ResetProcess();
    engine::Log::BeginCapture();
    const RunSummary summary = HeadlessRunner(made).Run();
    engine::Log::EndCapture();
    ReplayCheck::ResetProcess();
    ASSERT_EQ(summary.ending, "game over");
  }
  const auto before = Files();

  ASSERT_TRUE(game.Start(
      {"--mute", "--no-intro", "--data-dir", Path("data"), "--config-dir", Path("config"),
       "--trace", Path("trace.jsonl"), "--quit-after", "32", "--screenshot", Path("watching.png"),
       "--at", "14", "--screenshot", Path("back.png"), "--at", "26"},
      dir))
      << game.Log();
  const std::string window = game.WaitForWindow(60);
  ASSERT_FALSE(window.empty()) << "no game window\n" << game.Log();
  int width = 0, height = 0;
  ASSERT_TRUE(game.WindowSize(window, width, height));
  const GameView view(width, height);

  // LEADERBOARD at the bottom of the menu, then WATCH on its screen: the watched run's first
  // piece enters (the live menu, waiting on the screen, never plays one).
  TraceTail trace(dir / "trace.jsonl");
  ASSERT_NO_FATAL_FAILURE(Click(window, view.CanvasFromCentre({0, -730})));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_NO_FATAL_FAILURE(Click(window, view.CanvasFromCentre({-220, -665})));
  bool entered = false;
  for (const auto until = Clock::now() + std::chrono::seconds(12);
       !entered && Clock::now() < until && game.running();
       std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    for (const auto& line : trace.ReadNew())
      if (line["ev"] == "entry") entered = true;
  ASSERT_TRUE(entered) << "WATCH did not play the best run\n" << game.Log();

  ASSERT_TRUE(WaitForFile(dir / "watching.png.json", 20)) << game.Log();
  ASSERT_TRUE(game.Xdotool("key --window " + window + " Escape"));
  EXPECT_EQ(game.Wait(60), 0) << game.Log();

  const std::string watching = ShownTexts(Path("watching.png"));
  EXPECT_NE(watching.find("WATCHING YOUR BEST RUN"), std::string::npos) << watching;
  const std::string back = ShownTexts(Path("back.png"));
  EXPECT_EQ(back.find("WATCHING"), std::string::npos) << back;
  EXPECT_NE(back.find("LEADERBOARD|"), std::string::npos) << back;
  EXPECT_NE(back.find("WATCH|"), std::string::npos) << back;
  EXPECT_EQ(Files(), before) << "watching changed the player's files";
}

// Recorded at 144 frames a second, played in a 60 Hz window: six seconds of the recording take
// six seconds of the window's, about 360 of its frames, not one window frame per recorded frame
// (864 of them, 14.4 s).
TEST_F(WatchWindowTest, AReplayRecordedAt144PlaysAtItsOwnPaceInA60HzWindow) {
  {
    AppOptions made;
    made.headless = true;
    made.noIntro = true;
    made.autoplay = "good";
    made.seed = 4;
    made.fps = 144;
    made.minutes = 0.25;
    made.dataDir = Path("data");
    made.configDir = Path("config");
    made.recordPath = Path("r144.replay");
    ReplayCheck::ResetProcess();
    engine::Log::BeginCapture();
    const RunSummary summary = HeadlessRunner(made).Run();
    engine::Log::EndCapture();
    ReplayCheck::ResetProcess();
    ASSERT_EQ(summary.frames, 144u * 15);
  }
  ASSERT_TRUE(game.Start({"--replay", Path("r144.replay"), "--mute", "--fps", "60", "--stats",
                          "--quit-after", "6", "--screenshot", Path("at5.png"), "--at", "5"},
                         dir))
      << game.Log();
  ASSERT_EQ(game.Wait(90), 0) << game.Log();
  const nlohmann::json report = nlohmann::json::parse(Slurp(dir / "at5.png.json"), nullptr, false);
  ASSERT_TRUE(report.is_object()) << game.Log();
  // The recording's own frames: five seconds of them by the five-second picture.
  EXPECT_NEAR(report["frame"].get<double>(), 5 * 144, 3);
  const std::string log = game.Log();
  const size_t at = log.find("frames ");
  ASSERT_NE(at, std::string::npos) << log;
  const int windowFrames = std::atoi(log.c_str() + at + 7);
  EXPECT_GT(windowFrames, 100) << log;
  EXPECT_LT(windowFrames, 500) << "one window frame per recorded frame would take 864\n" << log;
}

}  // namespace
