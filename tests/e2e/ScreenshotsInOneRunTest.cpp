// Several screenshots in one window run, as the window tests take them: in order of time
// whatever order they were given in, each reported to the caller once written, a failed one
// not ending the others, and the run ending after the last.
#include <filesystem>
#include <string>
#include <vector>

#include "app/desktop/DesktopApp.h"
#include "app/desktop/DesktopFixture.h"
#include "engine/Camera.h"

namespace {

class ScreenshotsInOneRunTest : public DesktopFixture {};

TEST_F(ScreenshotsInOneRunTest, AreTakenInTimeOrderAndTheRunEndsAfterTheLast) {
  auto* cam = Make("Main Camera");
  cam->SetTag("MainCamera");
  cam->AddComponent<engine::Camera>();
  desktop::DesktopApp::Options o;
  o.window.width = 90;
  o.window.height = 160;
  o.window.hidden = true;
  o.targetFps = 240;  // a few frames between the times below
  o.manifest = (dir() / "manifest.json").string();
  const std::string a = (dir() / "a.png").string(), b = (dir() / "b.png").string(),
                    c = (dir() / "c.png").string();
  const std::string unwritable = (dir() / "no-such-folder" / "x.png").string();
  o.screenshots = {{c, 0.05}, {a, 0.02}, {unwritable, 0.03}, {b, 0.02}};
  o.screenshotPath = (dir() / "single.png").string();  // the single form joins the list
  o.screenshotAt = 0.04;

  desktop::DesktopApp app(world());
  std::vector<std::string> written;
  std::vector<double> at;
  app.afterScreenshot = [&](const std::string& path) {
    written.push_back(path);
    at.push_back(world().time().realTime);
  };
  ASSERT_TRUE(app.Open(o)) << app.error();
  EXPECT_EQ(app.Run(), 1) << "one picture could not be written";
  EXPECT_EQ(written, (std::vector<std::string>{a, b, o.screenshotPath, c}));
  ASSERT_EQ(at.size(), 4u);
  EXPECT_EQ(at[0], at[1]) << "two shots of one time come from one frame";
  EXPECT_GE(at[0], 0.02);
  EXPECT_GE(at[3], 0.05);
  EXPECT_EQ(world().time().realTime, at[3]) << "the run ends with its last picture";
  for (const auto& p : written) EXPECT_TRUE(std::filesystem::exists(p)) << p;
  EXPECT_GE(LogCount("x.png"), 1) << "the failed picture is reported";
}

}  // namespace
