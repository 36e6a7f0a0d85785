#include <vector>

#include "support/EngineFixture.h"

using engine::Component;
using engine::Routine;

namespace {

class Steps : public Component {
 public:
  // The real-time routine writes 10 and the scaled one 1 to 3, so both can share the list and
  // their order can be read from it.
  std::vector<int> done;
  Routine Scaled(float seconds) {
    done.push_back(1);
    co_await engine::WaitSeconds{seconds};
    done.push_back(2);
    co_await engine::WaitSeconds{seconds};
    done.push_back(3);
  }
  Routine Real(float seconds) {
    co_await engine::WaitRealSeconds{seconds};
    done.push_back(10);
  }
  Routine StopsItself() {
    done.push_back(1);
    co_await engine::NextFrame{};
    object().SetActive(false);  // deactivating its own object ends it at this wait
    // Still recorded, because the deactivation returns into the running step; the marker 3 after
    // the next wait never is.
    done.push_back(2);
    co_await engine::NextFrame{};
    done.push_back(3);
  }
};

// Records the frame of each step of a routine that waits one frame at a time.
class FrameSteps : public Component {
 public:
  std::vector<uint64_t> frames;
  bool startInEveryFrame = false;
  void EveryFrame() override {
    if (!startInEveryFrame) return;
    // Cleared before the start so that later frames do not launch Ticks again.
    startInEveryFrame = false;
    StartRoutine(Ticks());
  }
  Routine Ticks() {
    frames.push_back(world().time().frameCount);
    co_await engine::NextFrame{};
    frames.push_back(world().time().frameCount);
    co_await engine::NextFrame{};
    frames.push_back(world().time().frameCount);
  }
  // Starts Ticks from inside the routine step, where the walk over routines reaches it.
  Routine StartsTicksInTheRoutineStep() {
    co_await engine::NextFrame{};
    StartRoutine(Ticks());
  }
};

class RoutineTest : public EngineFixture {
 protected:
  Steps* steps = nullptr;
  void SetUp() override {
    EngineFixture::SetUp();
    steps = Make("s")->AddComponent<Steps>();
  }
};

TEST_F(RoutineTest, RunsAtOnceToItsFirstWaitThenOnScaledTime) {
  steps->StartRoutine(steps->Scaled(0.5f));
  EXPECT_EQ(steps->done, (std::vector<int>{1}));
  StepSeconds(0.45);
  EXPECT_EQ(steps->done, (std::vector<int>{1}));
  // 0.51 s in total passes the first wait of 0.5 s. The second wait counts from that resume, so it
  // ends near 1.0 s and the next 0.5 s covers it.
  StepSeconds(0.06);
  EXPECT_EQ(steps->done, (std::vector<int>{1, 2}));
  StepSeconds(0.5);
  EXPECT_EQ(steps->done, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(world().routines().runningCount(), 0u);
}

TEST_F(RoutineTest, AOneFrameWaitResumesInTheNextFrameNeverTheSameOne) {
  struct Case {
    const char* where;
    // The frame count that the first step of Ticks should see: 0 before any frame has run, 1 when
    // started during the first one.
    uint64_t startFrame;
    void (*start)(FrameSteps&);
  };
  const Case cases[] = {
      {"between frames", 0, [](FrameSteps& f) { f.StartRoutine(f.Ticks()); }},
      {"in an every-frame hook", 1, [](FrameSteps& f) { f.startInEveryFrame = true; }},
      {"in the routine step", 1,
       [](FrameSteps& f) { f.StartRoutine(f.StartsTicksInTheRoutineStep()); }},
  };
  std::vector<FrameSteps*> owners;
  for (const Case& c : cases) {
    // Each case gets its own object, and all of them run in the same five frames; owners and cases
    // share their index.
    owners.push_back(Make(c.where)->AddComponent<FrameSteps>());
    c.start(*owners.back());
  }
  Step(5, 0.0);  // zero-length frames: only the frame count moves
  for (size_t i = 0; i < owners.size(); ++i) {
    // A routine resumed by the same walk that started it would show its start frame twice instead
    // of moving on by one.
    const uint64_t f = cases[i].startFrame;
    EXPECT_EQ(owners[i]->frames, (std::vector<uint64_t>{f, f + 1, f + 2})) << cases[i].where;
  }
}

TEST_F(RoutineTest, ScaledWaitsStandStillAtTimeScaleZeroWhileRealWaitsGoOn) {
  steps->StartRoutine(steps->Scaled(0.5f));
  steps->StartRoutine(steps->Real(0.5f));
  StepSeconds(0.25);
  SetTimeScale(0.0f);  // pause in the middle of the wait
  // Both waits have 0.25 s left here. The real one finishes during the freeze, while the scaled
  // one still owes its 0.25 s: the 0.2 s after the pause is too short and the next 0.1 s completes
  // it.
  StepSeconds(2.0);
  EXPECT_EQ(steps->done, (std::vector<int>{1, 10}));
  SetTimeScale(1.0f);
  StepSeconds(0.2);
  EXPECT_EQ(steps->done, (std::vector<int>{1, 10}));
  StepSeconds(0.1);
  EXPECT_EQ(steps->done, (std::vector<int>{1, 10, 2}));
}

TEST_F(RoutineTest, DeactivatingTheObjectEndsItWithoutItsNextStep) {
  steps->StartRoutine(steps->Scaled(0.5f));
  StepSeconds(0.2);
  steps->object().SetActive(false);
  steps->object().SetActive(true);  // coming back does not revive it
  // Long enough for both waits of 0.5 s, so a revived routine would have left its markers.
  StepSeconds(2.0);
  EXPECT_EQ(steps->done, (std::vector<int>{1}));
  EXPECT_EQ(world().routines().runningCount(), 0u);
}

TEST_F(RoutineTest, ARoutineThatDeactivatesItsOwnObjectStopsThere) {
  steps->StartRoutine(steps->StopsItself());
  Step(5);
  EXPECT_EQ(steps->done, (std::vector<int>{1, 2}));
  EXPECT_EQ(world().routines().runningCount(), 0u);
}

TEST_F(RoutineTest, DestroyingTheComponentEndsItsRoutines) {
  steps->StartRoutine(steps->Scaled(0.1f));
  engine::Handle<Steps> handle = steps;
  world().Destroy(steps);
  Step(30);
  EXPECT_EQ(world().routines().runningCount(), 0u);
  EXPECT_FALSE(handle);
}

TEST_F(RoutineTest, AHandleStopsOneRoutineAndLeavesTheOthers) {
  auto a = steps->StartRoutine(steps->Real(0.1f));
  steps->StartRoutine(steps->Scaled(0.1f));
  // Stopped in the middle of its wait, so 10 never appears, while the scaled routine runs through
  // to 3.
  steps->StopRoutine(a);
  steps->StopRoutine(a);  // a second stop is harmless
  StepSeconds(0.5);
  EXPECT_EQ(steps->done, (std::vector<int>{1, 2, 3}));
}

// The routine step skips frames in which no wait ends; a shorter wait begun later, on either
// stream, must not be held back by a long one already waiting.
TEST_F(RoutineTest, AShortWaitStartedAfterALongOneEndsOnTime) {
  auto* other = Make("other")->AddComponent<Steps>();
  steps->StartRoutine(steps->Scaled(5.0f));
  StepSeconds(0.5, 0.01);
  other->StartRoutine(other->Scaled(0.1f));
  other->StartRoutine(other->Real(0.15f));
  StepSeconds(0.12, 0.01);
  EXPECT_EQ(other->done, (std::vector<int>{1, 2}));
  StepSeconds(0.05, 0.01);
  EXPECT_EQ(other->done, (std::vector<int>{1, 2, 10}));
  StepSeconds(0.06, 0.01);  // the second 0.1 s wait, recorded by the step that resumed it
  EXPECT_EQ(other->done, (std::vector<int>{1, 2, 10, 3}));
  EXPECT_EQ(steps->done, (std::vector<int>{1}));
}

TEST_F(RoutineTest, AnInactiveComponentCannotStartOne) {
  steps->object().SetActive(false);
  // Calling Scaled only creates the coroutine; its body waits for StartRoutine to run it. The
  // refused start returns an empty handle, and not even the marker 1 is written.
  EXPECT_FALSE(steps->StartRoutine(steps->Scaled(0.1f)));
  EXPECT_TRUE(LogContains("routine was not started"));
  EXPECT_TRUE(steps->done.empty());
}

}  // namespace
