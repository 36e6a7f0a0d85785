// F11 in the real window on an X server with no window manager: every toggle, in and out, shows
// the whole view at the new size. (Fullscreen there used to change only what SDL believed, so
// a quarter of the view showed and a second F11 kept the display's size.)
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "WindowFixture.h"

namespace {

// A PNG's size, from its header (the IHDR chunk's width and height, big-endian).
bool PngSize(const std::string& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
  auto be = [&](int at) {
    return static_cast<int>((uint32_t{h[at]} << 24) | (uint32_t{h[at + 1]} << 16) |
                            (uint32_t{h[at + 2]} << 8) | uint32_t{h[at + 3]});
  };
  width = be(16);
  height = be(20);
  return true;
}

class FullscreenWindowTest : public WindowFixture {
 protected:
  bool realInput() const override { return true; }
};

TEST_F(FullscreenWindowTest, EveryToggleShowsTheWholeViewAtTheNewSize) {
  SeedTutorialDone();
  // Pictures 1.5 s after each toggle (the toggles at about 3.5, 6.5 and 9.5 s).
  const double at[] = {2.0, 5.0, 8.0, 11.0};
  std::vector<std::string> args = {"--no-intro", "--mute",       "--data-dir",
                                   Path("data"), "--quit-after", "12"};
  for (int i = 0; i < 4; ++i)
    args.insert(args.end(), {"--screenshot", Path("shot" + std::to_string(i) + ".png"), "--at",
                             std::to_string(at[i])});
  ASSERT_TRUE(game.Start(args, dir)) << game.Log();
  const std::string window = game.WaitForWindow(30.0);
  ASSERT_FALSE(window.empty()) << game.Log();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_until(start + std::chrono::duration<double>(3.5 + 3.0 * i));
    EXPECT_TRUE(game.Xdotool("key --window " + window + " F11"));
  }
  ASSERT_EQ(game.Wait(60.0), 0) << game.Log();

  // The window, the screen (1280 x 1024), the window again, the screen again.
  const int wantW[] = {540, 1280, 540, 1280}, wantH[] = {960, 1024, 960, 1024};
  for (int i = 0; i < 4; ++i) {
    const std::string png = Path("shot" + std::to_string(i) + ".png");
    std::printf("screenshot: %s\n", png.c_str());
    int w = 0, h = 0;
    ASSERT_TRUE(PngSize(png, w, h)) << png;
    EXPECT_EQ(w, wantW[i]) << png;
    EXPECT_EQ(h, wantH[i]) << png;
    // The whole view shows, centred: the menu's PLAY and OPTIONS labels lie inside the
    // picture, PLAY in the middle (a cropped view put it off to the right or below).
    const auto report = nlohmann::json::parse(Slurp(png + ".json"), nullptr, false);
    ASSERT_TRUE(report.is_object() && report.contains("texts")) << png;
    int found = 0;
    for (const auto& t : report["texts"]) {
      if (t["text"] != "PLAY" && t["text"] != "OPTIONS") continue;
      ++found;
      const auto& b = t["box"];
      const int x = b[0], y = b[1], bw = b[2], bh = b[3];
      EXPECT_GE(x, 0) << png << " " << t.dump();
      EXPECT_GE(y, 0) << png << " " << t.dump();
      EXPECT_LE(x + bw, w) << png << " " << t.dump();
      EXPECT_LE(y + bh, h) << png << " " << t.dump();
      if (t["text"] == "PLAY") {
        EXPECT_NEAR(x + bw / 2, w / 2, w / 8) << png << " " << t.dump();
      }
    }
    EXPECT_EQ(found, 2) << png;
  }
}

}  // namespace
