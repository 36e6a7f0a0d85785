// A replay in the window plays at the pace it was recorded at, whatever the window's rate: the
// frames handed out add up to the time the window's clock has run.
#include <gtest/gtest.h>

#include <vector>

#include "app/run/Replay.h"
#include "app/run/ReplayPlayer.h"
#include "engine/World.h"
#include "engine/ui/UiInputRouter.h"

namespace {

Replay FramesOf(std::vector<double> deltas) {
  Replay r;
  for (double d : deltas) r.frames.push_back({d, 0, 0, 0, 0});
  return r;
}

struct PaceCase {
  const char* name;
  double recordedFps;
  double windowFps;
  std::vector<size_t> firstDue;  // frames due in each of the first window frames
};

TEST(ReplayPace, TheFramesDueAddUpToTheWindowsClockAtAnyRate) {
  const PaceCase cases[] = {
      {"144 in 60", 144, 60, {2, 2, 3, 2, 3}},  // 2.4 a window frame: 2, 4, 7, 9, 12
      {"60 in 60", 60, 60, {1, 1, 1, 1, 1}},
      {"30 in 60", 30, 60, {0, 1, 0, 1, 0}},
      {"60 in 144", 60, 144, {0, 0, 1, 0, 1}},
  };
  for (const PaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Replay replay =
        FramesOf(std::vector<double>(static_cast<size_t>(c.recordedFps * 10), 1.0 / c.recordedFps));
    engine::World world;
    engine::UiInputRouter router(world);
    ReplayPlayer player(replay, world, router, nullptr);
    std::vector<size_t> first;
    size_t total = 0;
    for (int i = 0; i < static_cast<int>(c.windowFps * 5); ++i) {
      const size_t due = player.FramesDue(1.0 / c.windowFps, 8);
      if (first.size() < c.firstDue.size()) first.push_back(due);
      for (size_t k = 0; k < due; ++k) {
        double delta = 0;
        ASSERT_TRUE(player.BeforeFrame(delta));
      }
      total += due;
    }
    EXPECT_EQ(first, c.firstDue);
    // Five seconds of the window played five seconds of the recording, to a frame.
    EXPECT_NEAR(static_cast<double>(total), c.recordedFps * 5, 1.0);
  }
}

TEST(ReplayPace, AWindowThatFallsBehindPlaysSlowerAndNeverRacesToCatchUp) {
  const Replay replay = FramesOf(std::vector<double>(2000, 1.0 / 144));
  engine::World world;
  engine::UiInputRouter router(world);
  ReplayPlayer player(replay, world, router, nullptr);
  // A two-second stall: at most 8 frames now, and of the debt only kMaxBehind is kept.
  EXPECT_EQ(player.FramesDue(2.0, 8), 8u);
  size_t after = 0;
  for (int i = 0; i < 10; ++i) after += player.FramesDue(0.0, 8);
  EXPECT_NEAR(static_cast<double>(8 + after), (8.0 / 144 + ReplayPlayer::kMaxBehind) * 144, 1.0);
  // And at the end nothing more is due.
  for (int i = 0; i < 1000; ++i) player.FramesDue(1.0, 8);
  EXPECT_EQ(player.FramesDue(1.0, 8), 0u);
}

}  // namespace
