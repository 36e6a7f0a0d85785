#include <string>
#include <vector>

#include "support/EngineFixture.h"

namespace {

class Owner : public engine::Component {};

class TimerTest : public EngineFixture {
 protected:
  Owner* owner = nullptr;
  std::vector<double> fired;  // scaled time of each call
  void SetUp() override {
    EngineFixture::SetUp();
    owner = Make("o")->AddComponent<Owner>();
  }
  void Start(const char* name, float delay, float period) {
    owner->StartTimer(name, delay, period, [this] { fired.push_back(time().time); });
  }
};

TEST_F(TimerTest, FirstCallAfterTheDelayThenEveryPeriod) {
  Start("spawn", 0.5f, 0.25f);
  StepSeconds(1.0, 0.01);
  ASSERT_EQ(fired.size(), 3u);
  // A call comes in the first frame that reaches its due time, so it can be one 0.01 s frame late;
  // the tolerance is that plus rounding.
  EXPECT_NEAR(fired[0], 0.5, 0.011);
  EXPECT_NEAR(fired[1], 0.75, 0.011);
  EXPECT_NEAR(fired[2], 1.0, 0.011);
}

TEST_F(TimerTest, TwoTimersUnderOneNameBothFireAndOneCancelStopsBoth) {
  Start("spawn", 0.1f, 0.1f);
  Start("spawn", 0.1f, 0.1f);
  // Past the first due time of 0.1 s but short of the second at 0.2 s, so two calls mean one from
  // each timer.
  StepSeconds(0.105, 0.005);
  EXPECT_EQ(fired.size(), 2u);
  EXPECT_TRUE(owner->IsTimerRunning("spawn"));
  owner->CancelTimer("spawn");
  EXPECT_FALSE(owner->IsTimerRunning("spawn"));
  StepSeconds(1.0);
  EXPECT_EQ(fired.size(), 2u);
}

TEST_F(TimerTest, CancelInsideItsOwnCallStopsTheRepeatAndCatchUp) {
  int calls = 0;
  owner->StartTimer("t", 0.01f, 0.01f, [&] {
    ++calls;
    owner->CancelTimer("t");
  });
  Step(1, 0.2);  // a long frame would owe 20 calls
  EXPECT_EQ(calls, 1);
}

TEST_F(TimerTest, ALongFrameCatchesUpEveryOwedCall) {
  Start("t", 0.05f, 0.05f);
  // Calls are due at 0.05, 0.10, 0.15 and 0.20 s; the fifth, at 0.25 s, lies beyond this frame.
  Step(1, 0.21);
  EXPECT_EQ(fired.size(), 4u);
}

TEST_F(TimerTest, TimersRunOnScaledTimeAndDieWithTheirOwner) {
  Start("t", 0.1f, 0.1f);
  SetTimeScale(0.0f);
  StepSeconds(1.0);
  EXPECT_TRUE(fired.empty());
  SetTimeScale(1.0f);
  StepSeconds(0.11);
  EXPECT_EQ(fired.size(), 1u);
  world().Destroy(&owner->object());
  StepSeconds(1.0);
  EXPECT_EQ(fired.size(), 1u);
}

TEST_F(TimerTest, ARealTimeTimerGoesOnWhileTheGameIsFrozen) {
  std::vector<double> real;
  owner->StartTimer(
      "tick", 0.1f, 0.1f, [&] { real.push_back(time().realTime); }, engine::TimeStream::Real);
  Start("scaled", 0.1f, 0.1f);
  SetTimeScale(0.0f);
  // Real calls fall at 0.1, 0.2 and 0.3 s, and 0.35 s ends before the fourth, while the scaled
  // timer never gets closer to its first.
  StepSeconds(0.35, 0.01);
  EXPECT_TRUE(fired.empty());
  ASSERT_EQ(real.size(), 3u);
  EXPECT_NEAR(real[2], 0.3, 0.011);
}

}  // namespace

// Run skips frames in which nothing is due by remembering the soonest due time; a timer added
// later with an earlier due time, or one added by an operation, must still fire on time.
TEST_F(TimerTest, AShorterTimerAddedAfterALongOneFiresOnTime) {
  Start("long", 5.0f, 5.0f);
  StepSeconds(0.5, 0.01);  // several frames with nothing due
  Start("short", 0.1f, 0.0f);
  owner->StartTimer("adds", 0.2f, 0.0f, [this] { Start("added", 0.05f, 0.0f); });
  StepSeconds(0.4, 0.01);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_NEAR(fired[0], 0.6, 0.011);   // "short"
  EXPECT_NEAR(fired[1], 0.75, 0.011);  // "added", 0.05 s after "adds" ran at 0.7
}

namespace {

// The list has a bound: a runaway that starts a timer every frame and never cancels it meets
// it, gets one error line naming the timer, and the timers already waiting go on; a destroyed
// owner's far-off timers are dropped to make room, so another owner's still fit.
TEST_F(TimerTest, TheListHasABoundThatDropsTheDeadFirstAndSaysOnceWhatItRefused) {
  auto* runaway = Make("runaway")->AddComponent<Owner>();
  for (size_t i = 0; i < engine::Timers::kMaxTimers; ++i)
    runaway->StartTimer("later", 1000.0f, 0.0f, [] {});
  Start("spawn", 0.1f, 0.0f);
  Start("spawn", 0.1f, 0.0f);
  EXPECT_EQ(world().timers().size(), engine::Timers::kMaxTimers);
  int refusals = 0;
  for (const auto& line : engine::Log::Captured())
    refusals += line.text.find("timer \"spawn\" of \"o\" is not added") != std::string::npos;
  EXPECT_EQ(refusals, 1);

  world().Destroy(&runaway->object());
  Step();
  Start("spawn", 0.1f, 0.0f);
  EXPECT_EQ(world().timers().size(), 1u);
  StepSeconds(0.2, 0.01);
  EXPECT_EQ(fired.size(), 1u);
}

}  // namespace
