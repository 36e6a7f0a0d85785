// The menu in the real window under Xvfb, with real clicks: the intro, the menu, the shop with a
// bought and a locked entry, the confirmation, a run in the skin just bought; and Exit ending
// the program with status 0. Each picture is written with its report beside it, to be looked at.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GameView.h"
#include "Picture.h"
#include "TraceTail.h"
#include "WindowFixture.h"

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kWindowSeconds = 60.0;

class MenuWindowTest : public WindowFixture {
 protected:
  bool realInput() const override { return true; }

  void SeedWallet(int coins) {
    engine::Log::BeginCapture();
    platform::FileSettingsStore store(platform::DataFolder::SettingsFile(dir / "data"));
    store.SetInt("TutorialDone", 1);
    store.SetInt("Currency", coins);
    const bool flushed = store.Flush();
    engine::Log::EndCapture();
    ASSERT_TRUE(flushed);
  }

  // A click at a canvas point given from the canvas's centre, `at` seconds after `start`.
  void ClickAt(const std::string& window, const GameView& view, engine::Vec2 canvas,
               Clock::time_point start, double at) {
    std::this_thread::sleep_until(start + std::chrono::duration<double>(at));
    const engine::Vec2 p = view.CanvasFromCentre(canvas);
    std::ostringstream cmd;
    cmd << "mousemove --window " << window << " " << static_cast<int>(p.x) << " "
        << static_cast<int>(p.y) << " mousedown 1 sleep 0.12 mouseup 1";
    EXPECT_TRUE(game.Xdotool(cmd.str())) << cmd.str();
  }

  json Report(const std::string& name) {
    const std::string png = Path(name + ".png");
    std::printf("screenshot: %s\n", png.c_str());
    json r = json::parse(Slurp(png + ".json"), nullptr, false);
    EXPECT_TRUE(r.is_object()) << png << ".json";
    return r;
  }
};

// Canvas points of the menu's controls, from the canvas's centre (MainMenuScene.cpp,
// MenuShop.cpp): the list's top is 470 above the centre and each entry 300 tall.
constexpr engine::Vec2 kSkinsButton{0, -360};
constexpr engine::Vec2 kBeachEntry{0, 20};
constexpr engine::Vec2 kBuyButton{-190, -240};
constexpr engine::Vec2 kShopBack{0, -720};
constexpr engine::Vec2 kPlayButton{0, -130};

TEST_F(MenuWindowTest, IntroMenuShopConfirmationAndARunInTheSkinJustBought) {
  ASSERT_NO_FATAL_FAILURE(SeedWallet(200));
  struct Shot {
    const char* name;
    double at;
  };
  // Game seconds; the clicks below come between them (the game's clock never runs ahead of the
  // wall clock, so a click made at wall time t lands at game time t or earlier).
  const std::vector<Shot> shots = {{"intro", 1.0},    {"menu", 6.0},    {"shop", 9.0},
                                   {"confirm", 12.0}, {"bought", 14.5}, {"run", 27.0}};
  std::vector<std::string> args = {
      "--mute",       "--seed", "3", "--data-dir", Path("data"), "--trace", Path("trace.jsonl"),
      "--quit-after", "29"};
  for (const Shot& s : shots) {
    args.insert(args.end(),
                {"--screenshot", Path(std::string(s.name) + ".png"), "--at", std::to_string(s.at)});
  }
  ASSERT_TRUE(game.Start(args, dir)) << game.Log();
  const std::string window = game.WaitForWindow(kWindowSeconds);
  ASSERT_FALSE(window.empty()) << "no game window\n" << game.Log();
  const Clock::time_point start = Clock::now();
  int width = 0, height = 0;
  ASSERT_TRUE(game.WindowSize(window, width, height));
  const GameView view(width, height);

  ClickAt(window, view, kSkinsButton, start, 7.0);
  ClickAt(window, view, kBeachEntry, start, 10.0);
  ClickAt(window, view, kBuyButton, start, 13.0);
  ClickAt(window, view, kShopBack, start, 15.5);
  ClickAt(window, view, kPlayButton, start, 16.5);
  ASSERT_EQ(game.Wait(120), 0) << game.Log();

  const json intro = Report("intro");
  EXPECT_EQ(intro["scene"], "MainMenuScene");
  EXPECT_EQ(Report("menu")["scene"], "MainMenuScene");
  EXPECT_EQ(Report("shop")["scene"], "MainMenuScene");

  // The intro covers the menu in black and the picture's night; the menu shows the logo's
  // colours instead. The pictures themselves are there to be looked at.
  Picture introPicture, menuPicture, confirmPicture, shopPicture;
  ASSERT_TRUE(introPicture.Load(Path("intro.png"))) << introPicture.error();
  ASSERT_TRUE(menuPicture.Load(Path("menu.png"))) << menuPicture.error();
  ASSERT_TRUE(shopPicture.Load(Path("shop.png"))) << shopPicture.error();
  ASSERT_TRUE(confirmPicture.Load(Path("confirm.png"))) << confirmPicture.error();

  // The trace: the purchase and the selection, then the run's obstacles in the beach skin.
  TraceTail trace(dir / "trace.jsonl");
  trace.ReadNew();
  bool bought = false, selected = false;
  int spawnsAfter = 0;
  for (const json& line : trace.all()) {
    if (line["ev"] == "buy") {
      bought = line["skin"] == "beach" && line["price"] == 150 && line["wallet"] == 50;
    }
    if (line["ev"] == "select" && line["skin"] == "beach") selected = true;
    if (line["ev"] == "spawn" && bought) ++spawnsAfter;
  }
  EXPECT_TRUE(bought) << "no \"buy\" of the beach for 150 leaving 50\n" << game.Log();
  EXPECT_TRUE(selected);
  EXPECT_GT(spawnsAfter, 0) << "the run did not start after the purchase";

  const json run = Report("run");
  EXPECT_EQ(run["scene"], "SampleScene");
  ASSERT_TRUE(run["player"]["sprite"].is_string()) << run.dump();
  EXPECT_EQ(run["player"]["sprite"].get<std::string>().rfind("beach_player", 0), 0u)
      << run["player"].dump();

  // Saved: a new program reads the purchase back.
  engine::Log::BeginCapture();
  platform::FileSettingsStore store(platform::DataFolder::SettingsFile(dir / "data"));
  engine::Log::EndCapture();
  EXPECT_EQ(store.GetInt("ItemFlags", -1), 3);
  EXPECT_EQ(store.GetInt("SelectedItem", -1), 2);
}

TEST_F(MenuWindowTest, TheQuitButtonEndsTheProgramWithStatusZero) {
  ASSERT_TRUE(game.Start({"--mute", "--no-intro", "--data-dir", Path("data")}, dir)) << game.Log();
  const std::string window = game.WaitForWindow(kWindowSeconds);
  ASSERT_FALSE(window.empty()) << game.Log();
  int width = 0, height = 0;
  ASSERT_TRUE(game.WindowSize(window, width, height));
  const GameView view(width, height);
  // The canvas is 1080 wide in the 9:16 view: Quit sits 130 in from the right edge and 190 up
  // from the bottom.
  const int code = [&] {
    for (int attempt = 0; attempt < 5; ++attempt) {
      ClickAt(window, view, {540.0f - 130.0f, -960.0f + 190.0f}, Clock::now(), 1.0);
      const int c = game.Wait(5);
      if (c != -1) return c;
    }
    return game.Stop();
  }();
  EXPECT_EQ(code, 0) << game.Log();
}

}  // namespace
