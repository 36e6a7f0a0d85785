#include <string>
#include <vector>

#include "GestureFixture.h"
#include "engine/Log.h"
#include "game/music/MusicController.h"
#include "game/music/SoundPort.h"

using engine::Vec2;

namespace {

using TouchNHoldDetectorTest = GestureFixture;

TEST_F(TouchNHoldDetectorTest, AQuickStillTouchGivesOneTapAtItsPositionAndNoHold) {
  TouchDown(0, 300, 400);
  Step(18, 1.0 / 60.0);  // 0.3 s
  TouchUp(0, 300, 400);
  Step(1, 1.0 / 60.0);
  ASSERT_EQ(Kinds(), (std::vector<std::string>{"tap"}));
  EXPECT_EQ(Seen()[0].finger, 0);
  EXPECT_EQ(Seen()[0].at, (Vec2{300, 400}));
}

// The still time counts from the Began frame and is compared strictly with holdTime (1.0 s).
struct StillCase {
  int frames;
  const char* gesture;
};
class StillTimeAtRelease : public GestureFixture,
                           public ::testing::WithParamInterface<StillCase> {};

TEST_P(StillTimeAtRelease, DecidesTapOrHold) {
  StillTouch(GetParam().frames, {200, 300});
  EXPECT_EQ(Kinds(), (std::vector<std::string>{GetParam().gesture}));
}
INSTANTIATE_TEST_SUITE_P(Cases, StillTimeAtRelease,
                         ::testing::Values(StillCase{2, "tap"},    // 0.25 s
                                           StillCase{8, "tap"},    // exactly 1.0 s: not more
                                           StillCase{9, "hold"}),  // 1.125 s, in the Ended frame
                         [](const auto& c) { return "Frames" + std::to_string(c.param.frames); });

TEST_F(TouchNHoldDetectorTest, AHoldComesOnceInTheFirstFramePastHoldTimeAndNothingAtRelease) {
  TouchDown(0, 200, 300);
  const uint64_t began = frame() + 1;
  Tick(8);  // 1.0 s: not yet
  EXPECT_TRUE(Seen().empty());
  Tick();
  ASSERT_EQ(Kinds(), (std::vector<std::string>{"hold"}));
  EXPECT_EQ(Seen()[0].frame, began + 8);
  EXPECT_EQ(Seen()[0].at, (Vec2{200, 300}));
  Tick(20);
  TouchUp(0, 200, 300);
  Tick(2);
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"hold"}));
}

// Drift is |dx| + |dy| from the reference point; more than 40 restarts the still period, which
// is noticed in the frame after the move, so the hold comes two frames later than without.
// Strokes are judged at release here: with the default swipe rule any drift past 20 pixels
// would already be a swipe and block the hold.
struct DriftCase {
  float dx, dy;
  int holdFrame;  // counted from the Began frame as 1
};
class Drift : public GestureFixture, public ::testing::WithParamInterface<DriftCase> {};

TEST_P(Drift, OfFortyPixelsIsStillAndMoreRestartsTheStillPeriod) {
  const DriftCase c = GetParam();
  swipes->detectSwipeOnlyAfterRelease = true;
  TouchDown(0, 100, 100);
  const uint64_t began = frame() + 1;
  Tick();
  TouchMove(0, 100 + c.dx, 100 + c.dy);
  Tick(12);
  ASSERT_EQ(Kinds(), (std::vector<std::string>{"hold"}));
  EXPECT_EQ(Seen()[0].frame, began + static_cast<uint64_t>(c.holdFrame) - 1);
  EXPECT_EQ(Seen()[0].at, (Vec2{100 + c.dx, 100 + c.dy})) << "the latest tracked position";
}
INSTANTIATE_TEST_SUITE_P(Cases, Drift,
                         ::testing::Values(DriftCase{25, 15, 9},    // 40: still
                                           DriftCase{-15, -25, 9},  // 40 the other way
                                           DriftCase{25, 16, 11},   // 41: restarts
                                           DriftCase{0, 41, 11}));

TEST_F(TouchNHoldDetectorTest, TheStillTimeStandsStillWhilePaused) {
  SetTimeScale(0.0f);
  TouchDown(0, 200, 300);
  Tick(100);
  EXPECT_TRUE(Seen().empty());
  SetTimeScale(1.0f);
  Tick(8);
  EXPECT_TRUE(Seen().empty()) << "only the unpaused 1.0 s counts, and that is not more";
  Tick();
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"hold"}));
}

// The platform took the touch back: no tap, and the finger is free for its next touch (a
// flag left behind would swallow that touch's tap or swipe).
TEST_F(TouchNHoldDetectorTest, ACancelledTouchGivesNothingAndLeavesItsFingerFree) {
  TouchDown(0, 200, 300);
  Tick(9);
  ASSERT_EQ(Kinds(), (std::vector<std::string>{"hold"}));
  input().PointerCancel(0);
  Tick(2);
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"hold"}));

  StillTouch(2, {250, 350});
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"hold", "tap"})) << "the next tap is heard";

  ClearSeen();
  TouchDown(0, 200, 300);
  Tick(9);
  input().PointerCancel(0);
  Tick();
  TouchDown(0, 200, 300);
  Tick();
  TouchMove(0, 200, 330);
  Tick();
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"hold", "SWIPE_UP"}))
      << "the swipe detector frees the finger too";
}

// Remembers the values the music's "Power_Up" parameter was set to.
class PowerUpPort : public SoundPort {
 public:
  std::vector<float> powerUp;
  platform::sound::PlayingId PostEvent(std::string_view, engine::SceneObject&) override {
    return 1;
  }
  platform::sound::PlayingId PostEvent(std::string_view, engine::SceneObject&, uint32_t,
                                       platform::sound::SoundCallback,
                                       platform::sound::Cookie) override {
    return 1;
  }
  void SetGameParameter(std::string_view parameter, float value, engine::SceneObject&) override {
    if (parameter == "Power_Up") powerUp.push_back(value);
  }
  void SetSwitch(std::string_view, std::string_view, engine::SceneObject&) override {}
};

// Lines of the input subsystem that read exactly `text` after their "input: ".
size_t CountLines(std::string_view text) {
  size_t n = 0;
  for (const auto& line : engine::Log::Captured())
    if (line.text == text && line.topic == "input") ++n;
  return n;
}

TEST_F(TouchNHoldDetectorTest, ASixthFingerSwitchesThePowerUpEachFrameAndTheOthersStillTap) {
  PowerUpPort port;
  SoundPort::Set(&port);
  Make("MusicController")->AddComponent<MusicController>();
  for (int f = 0; f < 6; ++f) TouchDown(f, 100.0f + 100.0f * static_cast<float>(f), 500);
  Tick();  // Began
  Tick();  // Stationary
  for (int f = 0; f < 6; ++f) TouchUp(f, 100.0f + 100.0f * static_cast<float>(f), 500);
  Tick();  // Ended
  Tick();  // gone
  SoundPort::Set(nullptr);

  // PlayPowerUp sets 0, StopPowerUp 100: on, off, on, one switch per frame the finger was seen.
  EXPECT_EQ(port.powerUp, (std::vector<float>{0, 100, 0}));
  EXPECT_EQ(CountLines("ERROR: Too many fingers!"), 6u) << "one line per frame from each detector";
  ASSERT_EQ(Kinds(), (std::vector<std::string>(5, "tap")));
  for (int f = 0; f < 5; ++f) EXPECT_EQ(Seen()[static_cast<size_t>(f)].finger, f);
  EXPECT_FALSE(touches->easterEggToggleState()) << "the next sixth finger switches it off";
}

TEST_F(TouchNHoldDetectorTest, ASixthFingerWithoutAMusicControllerOnlyLogs) {
  TouchDown(7, 100, 100);
  Tick(2);
  EXPECT_EQ(CountLines("ERROR: Too many fingers!"), 4u);
  EXPECT_TRUE(Seen().empty());
}

}  // namespace
