// The window's choice of renderer: SDL's software renderer wherever OpenGL would only be a CPU
// rasteriser, the accelerated one on a real GPU, and what --renderer asks for.
#include "app/desktop/DesktopWindow.h"

#include "DesktopFixture.h"

namespace {

class DesktopWindowTest : public DesktopFixture {};

TEST_F(DesktopWindowTest, SoftwareGlRenderersAreToldFromGpus) {
  struct Case {
    const char* gl;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa X11 swrast", true},
      {"Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(desktop::DesktopWindow::IsSoftwareGl(c.gl), c.software) << c.gl;
}

TEST_F(DesktopWindowTest, TheRendererAskedForIsTheOneUsedAndSaysWhy) {
  desktop::DesktopWindow::Options o;
  o.hidden = true;
  o.renderer = "software";
  desktop::DesktopWindow window;
  ASSERT_TRUE(window.Open(o)) << window.error();
  EXPECT_EQ(window.rendererName(), "software");
  EXPECT_EQ(window.rendererChoice(), "software (asked)");
  window.Close();

  // A name SDL does not know falls back to the automatic choice, which obeys SDL's own
  // variable (here the fixture's hint) as SDL would.
  o.renderer = "no-such-driver";
  ASSERT_TRUE(window.Open(o)) << window.error();
  EXPECT_EQ(window.rendererName(), "software");
  EXPECT_EQ(window.rendererChoice(), "software (SDL_RENDER_DRIVER=software)");
}

}  // namespace
