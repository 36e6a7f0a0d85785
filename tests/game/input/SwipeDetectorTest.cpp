#include <optional>
#include <string>
#include <vector>

#include "GestureFixture.h"

using engine::Key;
using engine::Vec2;

namespace {

using SwipeDetectorTest = GestureFixture;

TEST_F(SwipeDetectorTest, ALongStrokeGivesASwipeEachTimeItPassesTwentyPixelsAndNoTap) {
  Stroke({500, 500}, {0, 10}, 10);  // 100 pixels up
  ASSERT_EQ(Kinds(), (std::vector<std::string>{"SWIPE_UP", "SWIPE_UP", "SWIPE_UP"}));
  // Each swipe starts where it was recognised and ends where the previous one was.
  const float at[] = {530, 560, 590};
  const float from[] = {500, 530, 560};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Seen()[i].at, (Vec2{500, at[i]}));
    EXPECT_EQ(Seen()[i].from, (Vec2{500, from[i]}));
    EXPECT_EQ(Seen()[i].finger, 0);
  }
}

TEST_F(SwipeDetectorTest, AStrokeThatTurnsGivesSwipesOfEachDirection) {
  TouchDown(0, 500, 500);
  Tick();
  TouchMove(0, 530, 500);
  Tick();
  TouchMove(0, 530, 470);
  Tick();
  TouchUp(0, 530, 470);
  Tick();
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"SWIPE_RIGHT", "SWIPE_DOWN"}));
}

// One move from (500, 500), judged in the frame it arrives: strictly more than 20 pixels on one
// axis; the larger axis decides and a tie goes to the horizontal.
struct DirectionCase {
  float dx, dy;
  const char* swipe;  // nullptr: none
};
class OneMove : public GestureFixture, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(OneMove, IsJudgedByTheLargerAxisPastTwentyPixels) {
  const DirectionCase c = GetParam();
  TouchDown(0, 500, 500);
  Tick();
  TouchMove(0, 500 + c.dx, 500 + c.dy);
  Tick();
  std::vector<std::string> swipesSeen;
  for (const auto& g : Seen())
    if (g.kind != "tap") swipesSeen.push_back(g.kind);
  if (c.swipe)
    EXPECT_EQ(swipesSeen, (std::vector<std::string>{c.swipe}));
  else
    EXPECT_TRUE(swipesSeen.empty());
}
INSTANTIATE_TEST_SUITE_P(
    Cases, OneMove,
    ::testing::Values(DirectionCase{20, 20, nullptr}, DirectionCase{-20, 0, nullptr},
                      DirectionCase{21, 0, "SWIPE_RIGHT"}, DirectionCase{0, 21, "SWIPE_UP"},
                      DirectionCase{30, 30, "SWIPE_RIGHT"}, DirectionCase{-30, -30, "SWIPE_LEFT"},
                      DirectionCase{30, 31, "SWIPE_UP"}, DirectionCase{-30, -20, "SWIPE_LEFT"},
                      DirectionCase{-20, -30, "SWIPE_DOWN"}));

TEST_F(SwipeDetectorTest, ReleaseOnlyModeGivesOneSwipeFromTouchDownToLift) {
  swipes->detectSwipeOnlyAfterRelease = true;
  Stroke({500, 500}, {0, 10}, 10);
  ASSERT_EQ(Kinds(), (std::vector<std::string>{"SWIPE_UP"}));
  EXPECT_EQ(Seen()[0].at, (Vec2{500, 600}));
  EXPECT_EQ(Seen()[0].from, (Vec2{500, 500}));
}

// The swipe detector runs before the tap and hold detector in the same frame, so a swipe
// recognised in the release frame already blocks that release's tap.
TEST_F(SwipeDetectorTest, ASwipeInTheReleaseFrameBlocksTheTap) {
  TouchDown(0, 500, 500);
  Tick(3);
  TouchMove(0, 500, 530);
  TouchUp(0, 500, 530);
  Tick();
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"SWIPE_UP"}));
}

TEST_F(SwipeDetectorTest, ASwipeBlocksTheHoldOfItsFinger) {
  TouchDown(0, 500, 500);
  Tick();
  TouchMove(0, 500, 530);
  Tick(20);  // rests 2.5 s after the swipe
  TouchUp(0, 500, 530);
  Tick();
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"SWIPE_UP"}));
}

TEST_F(SwipeDetectorTest, AHeldFingerGivesNoSwipeUntilItIsLifted) {
  TouchDown(0, 500, 500);
  Tick(9);
  ASSERT_EQ(Kinds(), (std::vector<std::string>{"hold"}));
  TouchMove(0, 500, 700);  // 200 pixels up
  Tick(2);
  TouchUp(0, 500, 700);
  Tick();
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"hold"}));
  Stroke({500, 500}, {0, 30}, 1);
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"hold", "SWIPE_UP"}));
}

TEST_F(SwipeDetectorTest, WSADInOneFrameGiveFourSwipesInThatOrderOnFingerOne) {
  PressKey(Key::D);
  PressKey(Key::A);
  PressKey(Key::S);
  PressKey(Key::W);
  Tick();
  ASSERT_EQ(Kinds(),
            (std::vector<std::string>{"SWIPE_UP", "SWIPE_DOWN", "SWIPE_LEFT", "SWIPE_RIGHT"}));
  for (const auto& g : Seen()) {
    EXPECT_EQ(g.finger, 1);
    EXPECT_EQ(g.at, (Vec2{0, 0})) << "slot 1 holds no touch yet";
    EXPECT_EQ(g.from, (Vec2{0, 0}));
  }
}

// A keyboard swipe goes out on finger slot 1: it blocks the tap of a touch on finger 1 then in
// progress, but it cannot reach a touch that begins after it.
TEST_F(SwipeDetectorTest, AKeyboardSwipeBlocksOnlyAFingerOneTouchInProgress) {
  TouchDown(1, 300, 300);
  Tick();
  PressKey(Key::W);
  Tick();
  TouchUp(1, 300, 300);
  Tick();
  ASSERT_EQ(Kinds(), (std::vector<std::string>{"SWIPE_UP"}));
  EXPECT_EQ(Seen()[0].at, (Vec2{300, 300})) << "slot 1's positions";

  ClearSeen();
  PressKey(Key::S);
  Tick();
  TouchDown(1, 300, 300);
  Tick();
  TouchUp(1, 300, 300);
  Tick();
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"SWIPE_DOWN", "tap"}));
}

}  // namespace
