#include <cmath>

#include "GestureFixture.h"
#include "engine/Camera.h"
#include "engine/LineRenderer.h"
#include "engine/SpriteRenderer.h"
#include "game/input/DrawInput.h"

using engine::Key;
using engine::Vec2;

namespace {

// The real detectors and the trails under a camera at the origin with orthographic size 8 on
// the default 1080 x 1920 screen: 120 pixels a world unit, the centre pixel (540, 960) at (0, 0).
class DrawInputTest : public GestureFixture {
 protected:
  engine::SceneObject* tapMarker = nullptr;
  engine::SceneObject* holdMarker = nullptr;
  engine::LineRenderer* line = nullptr;
  const Vec2 kAway{50, 50};

  void SetUp() override {
    GestureFixture::SetUp();
    engine::SceneObject* cam = Make("Main Camera");
    cam->SetTag(std::string(engine::Camera::kMainCameraTag));
    cam->AddComponent<engine::Camera>()->orthographicSize = 8.0f;
    engine::SceneObject* trails = Make("DrawInput");
    tapMarker = Make("TapRenderer", trails);
    tapMarker->AddComponent<engine::SpriteRenderer>("tap_marker")->color.a = 0.8f;
    holdMarker = Make("HoldRenderer", trails);
    holdMarker->AddComponent<engine::SpriteRenderer>("hold_marker");
    line = Make("SwipeRenderer", trails)->AddComponent<engine::LineRenderer>();
    tapMarker->SetPosition(kAway);
    holdMarker->SetPosition(kAway);
    line->SetPositions({kAway, kAway});
    trails->AddComponent<DrawInput>();
    Tick();
  }
  std::vector<Vec2> Line() const { return line->positions(); }
};

// Pixels to world units go through a float scale (16 / 1920), so compare to a ten-thousandth.
::testing::AssertionResult Near(Vec2 actual, Vec2 expected) {
  if (std::fabs(actual.x - expected.x) < 1e-4f && std::fabs(actual.y - expected.y) < 1e-4f)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not ("
                                       << expected.x << ", " << expected.y << ")";
}
::testing::AssertionResult NearLine(const std::vector<Vec2>& actual, Vec2 first, Vec2 second) {
  if (actual.size() != 2) return ::testing::AssertionFailure() << actual.size() << " points";
  if (auto r = Near(actual[0], first); !r) return r << " (first point)";
  if (auto r = Near(actual[1], second); !r) return r << " (second point)";
  return ::testing::AssertionSuccess();
}

TEST_F(DrawInputTest, StartingSetsTheSwipeLineThinWhereRecognisedAndThickWhereItCameFrom) {
  EXPECT_FLOAT_EQ(line->startWidth, 0.1f);
  EXPECT_FLOAT_EQ(line->endWidth, 0.2f);
}

TEST_F(DrawInputTest, EachGestureMovesOnlyItsOwnTrail) {
  TouchDown(0, 660, 1080);  // (1, 1) in the world
  Tick();
  TouchUp(0, 660, 1080);
  Tick();
  EXPECT_TRUE(Near(tapMarker->position(), {1, 1}));
  EXPECT_TRUE(Near(holdMarker->position(), kAway));
  EXPECT_TRUE(NearLine(Line(), kAway, kAway));

  TouchDown(0, 300, 960);  // (-2, 0)
  Tick(9);
  EXPECT_TRUE(Near(holdMarker->position(), {-2, 0}));
  EXPECT_TRUE(Near(tapMarker->position(), {1, 1}));
  TouchUp(0, 300, 960);
  Tick();

  TouchDown(0, 540, 960);
  Tick();
  TouchMove(0, 540, 1200);  // 240 pixels up: (0, 2)
  Tick();
  EXPECT_TRUE(NearLine(Line(), {0, 2}, {0, 0})) << "recognised point first";
  EXPECT_TRUE(Near(tapMarker->position(), {1, 1}));
  EXPECT_TRUE(Near(holdMarker->position(), {-2, 0}));
}

TEST_F(DrawInputTest, TwoSwipesInOneFrameLeaveTheSecondAndAKeyboardSwipeUsesSlotOne) {
  PressKey(Key::W);
  PressKey(Key::A);
  Tick();
  // Slot 1 has held no touch: both ends at pixel (0, 0), the screen's bottom-left corner.
  EXPECT_TRUE(NearLine(Line(), {-4.5f, -8}, {-4.5f, -8}));

  TouchDown(0, 540, 960);
  Tick();
  TouchMove(0, 780, 960);  // (2, 0)
  TouchUp(0, 780, 960);
  Tick();
  TouchDown(1, 540, 960);
  Tick();
  TouchMove(1, 540, 1200);
  PressKey(Key::S);  // the key swipe first, then the stroke's swipe: the stroke's is shown
  Tick();
  EXPECT_TRUE(NearLine(Line(), {0, 2}, {0, 0}));
}

// A trail shows at once at the scene's alpha and fades to nothing over kFadeSeconds of real
// time; before its first gesture it does not show, and the other trails stay as they were.
TEST_F(DrawInputTest, ATrailShowsAtOnceAndFadesOut) {
  auto alpha = [](engine::SceneObject* o) {
    return o->GetComponent<engine::SpriteRenderer>()->color.a;
  };
  EXPECT_FLOAT_EQ(alpha(tapMarker), 0.0f) << "no tap yet";
  EXPECT_FLOAT_EQ(line->startColor.a, 0.0f) << "no swipe yet";
  TouchDown(0, 660, 1080);
  Tick();
  TouchUp(0, 660, 1080);
  Tick();
  const float shown = alpha(tapMarker);
  EXPECT_GT(shown, 0.5f);
  EXPECT_LE(shown, 0.8f) << "never above the scene's alpha";
  StepSeconds(DrawInput::kFadeSeconds * 0.5);
  EXPECT_LT(alpha(tapMarker), shown);
  EXPECT_GT(alpha(tapMarker), 0.0f);
  StepSeconds(DrawInput::kFadeSeconds * 0.5 + 0.05);
  EXPECT_FLOAT_EQ(alpha(tapMarker), 0.0f);
  EXPECT_FLOAT_EQ(alpha(holdMarker), 0.0f) << "no hold happened";

  TouchDown(0, 540, 960);
  Tick();
  TouchMove(0, 540, 1200);
  Tick();
  EXPECT_GT(line->startColor.a, 0.5f);  // a frame or two into its fade
  EXPECT_FLOAT_EQ(line->startColor.a, line->endColor.a);
  StepSeconds(DrawInput::kFadeSeconds + 0.05);
  EXPECT_FLOAT_EQ(line->startColor.a, 0.0f);
}

}  // namespace
