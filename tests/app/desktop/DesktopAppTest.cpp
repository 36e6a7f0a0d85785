#include "app/desktop/DesktopApp.h"

#include <SDL_image.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DesktopFixture.h"
#include "engine/Component.h"

namespace {

// Records the deltas the game is given.
class DeltaLog : public engine::Component {
 public:
  std::vector<float> deltas;
  void EveryFrame() override { deltas.push_back(world().time().realFrameTime); }
};

class DesktopAppTest : public DesktopFixture {
 protected:
  desktop::DesktopApp::Options Options() {
    desktop::DesktopApp::Options o;
    o.window.width = 90;
    o.window.height = 160;
    o.window.hidden = true;
    o.targetFps = 240;  // keeps the test short; nothing here measures time
    o.manifest = (dir() / "manifest.json").string();
    return o;
  }
};

// (A display that SDL itself fails to reach is left out: SDL's failed start leaves a D-Bus
// connection open, which the leak checker reports. The message then carries SDL's reason.)
TEST_F(DesktopAppTest, WithoutADisplayOpeningFailsWithAMessageNamingTheHeadlessRun) {
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  ScopedEnv variable("SDL_VIDEODRIVER", nullptr);
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);  // nothing named: SDL would settle for "offscreen"
  desktop::DesktopApp app(world());
  EXPECT_FALSE(app.Open(Options()));
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_DEFAULT);
  EXPECT_NE(app.error().find("cannot open the game window"), std::string::npos) << app.error();
  EXPECT_NE(app.error().find("neither DISPLAY nor WAYLAND_DISPLAY"), std::string::npos);
  EXPECT_NE(app.error().find("--headless"), std::string::npos) << app.error();
  EXPECT_FALSE(app.RunFrame());
  EXPECT_EQ(desktop::DesktopApp::kNoDisplayExitCode, 2);
}

TEST_F(DesktopAppTest, RunsTheWorldOnMeasuredDeltasUntilTheWindowCloses) {
  auto* log = Make("Log")->AddComponent<DeltaLog>();
  desktop::DesktopApp app(world());
  ASSERT_TRUE(app.Open(Options())) << app.error();
  int frames = 0;
  app.beforeFrame = [&](double) {
    if (++frames == 4) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);  // seen at the next frame's events
    }
  };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(world().quitRequested());
  EXPECT_EQ(frames, 5);
  ASSERT_EQ(log->deltas.size(), 5u);
  for (float d : log->deltas) {
    EXPECT_GT(d, 0.0f);
    EXPECT_LE(d, engine::Time::kMaxDelta);
  }
  EXPECT_EQ(app.stats().frames(), 5u);
  EXPECT_GE(app.stats().timeToFirstFrameMs(), 0.0);
}

TEST_F(DesktopAppTest, AScreenshotAtAGivenTimeIsSavedAndEndsTheRun) {
  auto* cam = Make("Main Camera");
  cam->SetTag("MainCamera");
  cam->AddComponent<engine::Camera>()->backgroundColor = engine::Color{0, 1, 0, 1};
  auto o = Options();
  o.screenshotPath = (dir() / "at.png").string();
  o.screenshotAt = 0.02;  // after a few frames at 240 fps
  desktop::DesktopApp app(world());
  ASSERT_TRUE(app.Open(o)) << app.error();
  EXPECT_EQ(app.Run(), 0);
  EXPECT_GE(world().time().realTime, 0.02);
  SDL_Surface* png = IMG_Load(o.screenshotPath.c_str());
  ASSERT_NE(png, nullptr) << IMG_GetError();
  EXPECT_EQ(png->w, 90);
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
  const auto* px = static_cast<const Uint8*>(rgba->pixels) + 80 * rgba->pitch + 45 * 4;
  EXPECT_EQ(px[1], 255);  // the camera's green
  EXPECT_EQ(px[0], 0);
  SDL_FreeSurface(rgba);
  SDL_FreeSurface(png);
}

}  // namespace
