// A run played in the real window with real X input (xdotool) is recorded, and its replay,
// played headless, goes through the same events to the same score: the trace it writes is the
// window's, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "GameView.h"
#include "TraceTail.h"
#include "WindowFixture.h"
#include "app/run/HeadlessRunner.h"
#include "app/run/ReplayCheck.h"
#include "scenes/GameLayout.h"

namespace {

using Clock = std::chrono::steady_clock;

class WindowReplayTest : public WindowFixture {
 protected:
  bool realInput() const override { return true; }
};

TEST_F(WindowReplayTest, AWindowRunWithRealClicksReplaysHeadlessToTheSameTrace) {
  ASSERT_TRUE(
      game.Start({"--mute", "--no-intro", "--seed", "2", "--data-dir", Path("data"), "--trace",
                  Path("window.jsonl"), "--record", Path("window.replay"), "--quit-after", "120"},
                 dir))
      << game.Log();
  const std::string window = game.WaitForWindow(60);
  ASSERT_FALSE(window.empty()) << "no game window\n" << game.Log();
  int width = 0, height = 0;
  ASSERT_TRUE(game.WindowSize(window, width, height));
  const GameView view(width, height);

  // PLAY (again until the music enters), then taps and strokes across the lanes in the judging
  // zone for a while: whatever they clean or miss, the replay must do the same.
  TraceTail trace(dir / "window.jsonl");
  const engine::Vec2 play = view.CanvasFromCentre({0, -200});
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started && game.running(); ++attempt) {
    std::ostringstream cmd;
    cmd << "mousemove --window " << window << " " << static_cast<int>(play.x) << " "
        << static_cast<int>(play.y) << " mousedown 1 sleep 0.12 mouseup 1";
    ASSERT_TRUE(game.Xdotool(cmd.str()));
    const auto until = Clock::now() + std::chrono::seconds(15);
    while (!started && Clock::now() < until && game.running()) {
      for (const auto& line : trace.ReadNew())
        if (line["ev"] == "entry") started = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_TRUE(started) << "PLAY did not start the run\n" << game.Log();
  for (int i = 0; i < 24 && game.running(); ++i) {
    const engine::Vec2 p = view.World({game_layout::kLaneX[i % 3], -4.0f});
    std::ostringstream cmd;
    cmd << "mousemove --window " << window << " " << static_cast<int>(p.x) << " "
        << static_cast<int>(p.y) << " mousedown 1 sleep 0.05 ";
    if (i % 4 == 3)  // a stroke upwards now and then
      cmd << "mousemove --window " << window << " " << static_cast<int>(p.x) << " "
          << static_cast<int>(p.y) - 90 << " sleep 0.05 ";
    cmd << "mouseup 1 sleep 0.4";
    ASSERT_TRUE(game.Xdotool(cmd.str()));
  }
  EXPECT_EQ(game.Stop(), 0) << game.Log();

  AppOptions play2;
  play2.headless = true;
  play2.replayPath = Path("window.replay");
  play2.tracePath = Path("replayed.jsonl");
  ReplayCheck::ResetProcess();
  const RunSummary replayed = HeadlessRunner(play2).Run();
  ReplayCheck::ResetProcess();
  EXPECT_EQ(replayed.ending, "quit") << replayed.ToText();
  const std::string recorded = Slurp(dir / "window.jsonl");
  EXPECT_GT(recorded.size(), 2000u) << "the window run wrote little: " << recorded;
  EXPECT_TRUE(recorded == Slurp(dir / "replayed.jsonl"))
      << "the headless replay's trace differs from the window's";
  EXPECT_NE(recorded.find("\"ev\":\"tap\""), std::string::npos) << "no click reached the game";
}

}  // namespace
