#include "platform/ads/AdService.h"

#include <gtest/gtest.h>

#include "platform/ads/HouseAdService.h"
#include "support/EngineFixture.h"

using platform::ads::AdServices;
using platform::ads::ShowResult;

namespace {

class AdServicesTest : public EngineFixture {};

TEST_F(AdServicesTest, ResultsHaveTheirLogNames) {
  EXPECT_STREQ(platform::ads::ToString(ShowResult::Failed), "failed");
  EXPECT_STREQ(platform::ads::ToString(ShowResult::Skipped), "skipped");
  EXPECT_STREQ(platform::ads::ToString(ShowResult::Finished), "finished");
}

TEST_F(AdServicesTest, WithNothingSetAStandInWarnsOnceAndIsNeverReady) {
  platform::ads::AdService& standIn = AdServices::Current();
  standIn.Initialize("1234567", false);
  EXPECT_TRUE(standIn.IsInitialized());
  StepSeconds(5.0);
  EXPECT_FALSE(standIn.IsReady("rewardedVideo"));
  EXPECT_FALSE(standIn.GetContent("rewardedVideo").has_value());
  EXPECT_FALSE(standIn.IsShowing());
  EXPECT_EQ(&AdServices::Current(), &standIn);
  int warnings = 0;
  for (const auto& line : engine::Log::Captured())
    if (line.level == engine::LogLevel::Warning && line.topic == "ads") ++warnings;
  EXPECT_EQ(warnings, 1);
}

TEST_F(AdServicesTest, SetServiceIsCurrentUntilClearedOrReset) {
  // The slot refers to this very object on the test's stack, so it has to be cleared before the
  // test returns; the Reset at the end does that.
  platform::ads::HouseAdService house;
  AdServices::Set(&house);
  EXPECT_EQ(&AdServices::Current(), &house);
  AdServices::Set(nullptr);
  EXPECT_NE(&AdServices::Current(), &house);
  AdServices::Set(&house);
  AdServices::Reset();
  EXPECT_NE(&AdServices::Current(), &house);
}

}  // namespace
