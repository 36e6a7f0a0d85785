/*
 * Checks how Camera converts between screen pixels and world units, and which camera main() picks.
 * The fixture puts the shared screen size back around each test; the tests then build cameras
 * through MakeCamera and compare points within a tolerance.
 */
#include "engine/Camera.h"

#include "support/EngineFixture.h"

using engine::Camera;
using engine::Vec2;

namespace {

class CameraTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // The screen size is static, so it outlasts a test's world; without the resets, one test's
    // shape would reach the next.
    Camera::ResetScreenSize();
  }
  void TearDown() override {
    Camera::ResetScreenSize();
    EngineFixture::TearDown();
  }

  Camera* MakeCamera(const std::string& name, Vec2 at = {}, bool tagged = true) {
    auto* obj = Make(name);
    // Tagged before the component is added, so the camera finds the tag already in place.
    if (tagged) obj->SetTag(std::string(Camera::kMainCameraTag));
    obj->SetPosition(at);
    return obj->AddComponent<Camera>();
  }
};

void ExpectNear(Vec2 actual, Vec2 expected, float eps = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
}

TEST_F(CameraTest, KnownScreenPointsMapToTheVisibleRectangle) {
  Camera* cam = MakeCamera("Main Camera", {1.0f, -2.0f});
  cam->orthographicSize = 5.0f;
  const float halfWidth = 5.0f * 1080.0f / 1920.0f;  // 2.8125
  EXPECT_FLOAT_EQ(cam->halfWidth(), halfWidth);

  struct Case {
    Vec2 pixels;
    Vec2 world;
  } cases[] = {
      {{540, 960}, {1.0f, -2.0f}},                    // centre
      {{0, 1920}, {1.0f - halfWidth, -2.0f + 5.0f}},  // top-left (y up, origin bottom-left)
      {{1080, 0}, {1.0f + halfWidth, -2.0f - 5.0f}},  // bottom-right
      {{270, 480}, {1.0f - halfWidth / 2, -2.0f - 2.5f}},
  };
  // For the last case, x = 270 is a quarter of the width, halfway from the left edge to the
  // centre: 1 - 2.8125 / 2 = -0.40625.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pixels.x << "," << c.pixels.y);
    ExpectNear(cam->ScreenToWorld(c.pixels), c.world);
    // Looser than the world check: 1920 pixels span 10 units, so an error in world units grows 192
    // times in pixels.
    ExpectNear(cam->WorldToScreen(c.world), c.pixels, 0.05f);
  }
}

TEST_F(CameraTest, RoundTripsOnOtherScreenShapes) {
  Camera* cam = MakeCamera("Main Camera", {0.5f, 3.0f});
  cam->orthographicSize = 6.4f;
  for (Vec2 screen : {Vec2{720, 1280}, Vec2{1920, 1080}, Vec2{1000, 1000}}) {
    // At 1920 x 1080 the half width is 6.4 * 1920 / 1080, about 11.38, while the half height stays
    // 6.4.
    Camera::SetScreenSize(screen.x, screen.y);
    // The vertical extent never depends on the shape; the horizontal one follows the aspect.
    ExpectNear(cam->ScreenToWorld({screen.x, screen.y}),
               {0.5f + 6.4f * screen.x / screen.y, 3.0f + 6.4f});
    for (Vec2 p : {Vec2{0, 0}, Vec2{13, 977}, Vec2{screen.x, screen.y * 0.25f}})
      ExpectNear(cam->WorldToScreen(cam->ScreenToWorld(p)), p, 0.05f);
  }
}

TEST_F(CameraTest, ScreenSizeRejectsEmptySizes) {
  Camera::SetScreenSize(0, 500);
  // The size from SetUp stays: a zero width is refused whole, without taking the valid height.
  EXPECT_EQ(Camera::screenSize(), (Vec2{1080, 1920}));
  EXPECT_TRUE(LogContains("screen size"));
}

TEST_F(CameraTest, MainPrefersTheTaggedCameraThenTheLatestActive) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* tagged = MakeCamera("Main Camera");
  Camera* other = MakeCamera("Overlay", {}, /*tagged=*/false);
  EXPECT_EQ(Camera::main(), tagged);  // later, but untagged

  Camera* secondTagged = MakeCamera("Second");
  EXPECT_EQ(Camera::main(), secondTagged);  // the most recently activated tagged one

  secondTagged->object().SetActive(false);
  EXPECT_EQ(Camera::main(), tagged);
  secondTagged->object().SetActive(true);
  EXPECT_EQ(Camera::main(), secondTagged);  // re-activation makes it the latest again

  // Both tagged cameras must go before the untagged one can be chosen.
  world().DestroyImmediate(&secondTagged->object());
  world().DestroyImmediate(&tagged->object());
  EXPECT_EQ(Camera::main(), other);  // no tagged camera left: the latest active one
  other->SetEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

}  // namespace
