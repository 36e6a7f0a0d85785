#include "app/desktop/FrameStats.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameStatsTest, PercentilesAreOverEveryFrameOfTheRun) {
  desktop::FrameStats stats;
  EXPECT_EQ(stats.MedianMs(), 0.0);
  // 1..100 ms in a shuffled order: the median is the 50th or 51st, the 99th percentile 99.
  for (int i = 0; i < 100; ++i) stats.AddFrame(((i * 37) % 100 + 1) / 1000.0);
  EXPECT_EQ(stats.frames(), 100u);
  EXPECT_NEAR(stats.MedianMs(), 50.5, 0.6);
  EXPECT_NEAR(stats.PercentileMs(99), 99.0, 1e-3);
  EXPECT_NEAR(stats.MaxMs(), 100.0, 1e-3);
  EXPECT_LT(stats.timeToFirstFrameMs(), 0.0);  // not shown yet
  stats.FirstFrameShown();
  const double first = stats.timeToFirstFrameMs();
  EXPECT_GE(first, 0.0);
  stats.FirstFrameShown();  // only the first counts
  EXPECT_EQ(stats.timeToFirstFrameMs(), first);
  EXPECT_GT(desktop::FrameStats::PeakResidentMb(), 1.0);
  EXPECT_NE(stats.Report().find("frame ms median 51.00 p99 99.00"), std::string::npos)
      << stats.Report();
}

}  // namespace
