/*
 * Feeds frame lengths in seconds to a NullOutput and checks that the sample counts it returns add
 * up to exactly 48000 a second, however unevenly a frame divides.
 */
#include "platform/sound/NullOutput.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(NullOutputTest, FramesFollowRealTimeWithNothingLostOrGained) {
  const struct {
    double delta;
    int frames;
    int64_t total;
  } cases[] = {
      {1.0 / 60, 60, 48000},                                // 800 a frame
      {1.0 / 144, 144, 48000},                              // 333, 333, 334, ...
      {1.0 / 30, 3000, 4800000},   {0.0173, 1000, 830400},  // 830.4 a frame
      {1.0 / 7, 7 * 100, 4800000},
  };
  for (const auto& c : cases) {
    platform::sound::NullOutput out;
    int64_t total = 0, low = INT64_MAX, high = 0;
    for (int i = 0; i < c.frames; ++i) {
      const int64_t f = out.FramesFor(c.delta);
      total += f;
      low = std::min(low, f);
      high = std::max(high, f);
    }
    EXPECT_EQ(total, c.total) << c.delta;
    EXPECT_LE(high - low, 1) << c.delta;  // spread evenly, never a burst
  }
  // A fresh object, so no fraction is left over from the cases above. A negative or NaN delta must
  // give 0 frames and leave the next half second its full 24000.
  platform::sound::NullOutput out;
  EXPECT_EQ(out.FramesFor(-1.0), 0);
  EXPECT_EQ(out.FramesFor(std::nan("")), 0);
  EXPECT_EQ(out.FramesFor(0.5), 24000);
}

}  // namespace
