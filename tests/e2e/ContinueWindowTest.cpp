// The real window under Xvfb, played by nobody: a NOOB run with no input loses its life to the
// misses and shows the continue offer; a real click on the pay button buys the continue, the
// run counts in and goes on, is lost again and shows the game-over screen; a real click on
// Restart starts a new run, and taking the focus away from the window pauses it.
//
// The pictures come at fixed times (--screenshot FILE --at SECONDS, real seconds since the
// start), a few for each screen, and the test uses the first one whose report shows that
// screen. Worked numbers from a run on a quiet machine (seconds of the game's clock): PLAY is
// pressed at about 1, the piece begins at 4.5, the empty life bar loses the run at 16.5 and
// the offer is up from 17.2 to 27.2 (0.75 s later, for ten counts of one second). The pay
// button is pressed after the first offer picture, so the continue and its count-in are over
// by about 24; with half a life bar the second loss comes at about 35.5 and the game-over
// screen 0.75 s later. It stays until Restart, and the pause menu until the run is told to quit.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GameView.h"
#include "Picture.h"
#include "TraceTail.h"
#include "WindowFixture.h"
#include "game/screens/ContinueScreen.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWallet = 30;  // enough for one continue (25), not for two
// Shot times, real seconds of the game's clock (see the worked numbers above).
constexpr double kOfferShots[] = {20.0, 23.5};
constexpr double kOverShots[] = {38.0, 44.0, 52.0};
constexpr double kPauseShots[] = {60.0, 68.0};
constexpr double kQuitAfter = 72.0;
// Wall-clock bounds for a slow machine (the CI has two cores); the game runs in real time.
constexpr double kStartSeconds = 60.0;
constexpr double kEventSeconds = 45.0;

// Colours of the art: the panels' fill, the polaroid's white frame, the countdown's gold, and
// the dim backdrop over the frozen street (never brighter than this in any channel).
constexpr Picture::Rgb kPanelFill = Picture::Hex(0x30275a);
constexpr Picture::Rgb kPolaroidWhite = Picture::Hex(0xfdfbf5);
constexpr Picture::Rgb kCounterGold = Picture::Hex(0xffd23f);
constexpr Picture::Rgb kPayOrange = Picture::Hex(0xff9f1c);
constexpr Picture::Rgb kRetryGreen = Picture::Hex(0x3ddc84);

// The panels' places on the 1080 x 1920 canvas, from its centre, y up: the continue box is at
// (0, 40) with the countdown 200 above its middle and the pay button 80 below it; the
// game-over panel is at the centre with the polaroid 250 above it and Restart at (-215, -560).
constexpr engine::Vec2 kCounterAt{0.0f, 240.0f};
constexpr engine::Vec2 kPayAt{0.0f, -40.0f};
constexpr engine::Vec2 kPolaroidAt{0.0f, 250.0f};
constexpr engine::Vec2 kPolaroidSize{520.0f, 607.0f};
constexpr engine::Vec2 kRestartAt{-215.0f, -560.0f};

double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string Ev(const json& line) {
  return line.contains("ev") ? line["ev"].get<std::string>() : std::string();
}

class ContinueWindowTest : public WindowFixture {
 protected:
  bool realInput() const override { return true; }

  struct Shot {
    std::string name;
    json report;
    Picture picture;
  };

  void SetUp() override {
    WindowFixture::SetUp();
    if (IsSkipped()) return;
    engine::Log::BeginCapture();  // "no settings file yet" is expected here
    platform::FileSettingsStore store(platform::DataFolder::SettingsFile(dir / "data"));
    store.SetInt("TutorialDone", 1);  // the game starts in NOOB
    store.SetInt("Currency", kWallet);
    const bool flushed = store.Flush();
    engine::Log::EndCapture();
    ASSERT_TRUE(flushed);
  }

  // A press and a release at a canvas point, apart enough to land in frames of their own.
  void Click(engine::Vec2 canvas) {
    const engine::Vec2 p = view_->CanvasFromCentre(canvas);
    std::ostringstream cmd;
    cmd << "mousemove --window " << window_ << " " << static_cast<int>(p.x) << " "
        << static_cast<int>(p.y) << " mousedown 1 sleep 0.12 mouseup 1";
    std::string out;
    EXPECT_TRUE(game.Xdotool(cmd.str(), &out)) << cmd.str() << ": " << out;
  }

  // Waits up to `seconds` for a line of event `ev` (that `also` accepts) after line `after`
  // of the trace: its index in trace_.all(), or -1.
  int WaitFor(int after, const std::string& ev, double seconds,
              const std::function<bool(const json&)>& also = {}) {
    const auto t0 = Clock::now();
    while (true) {
      trace_->ReadNew();
      const auto& all = trace_->all();
      for (size_t i = static_cast<size_t>(after + 1); i < all.size(); ++i)
        if (Ev(all[i]) == ev && (!also || also(all[i]))) return static_cast<int>(i);
      if (Since(t0) > seconds || !game.running()) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  }

  // The first picture of `names` whose report `shows`, waiting for each to be written.
  bool FirstShowing(const std::vector<std::string>& names,
                    const std::function<bool(const json&)>& shows, Shot& out) {
    for (const std::string& name : names) {
      const std::string png = Path(name + ".png");
      const auto t0 = Clock::now();
      json report;
      while (Since(t0) < kEventSeconds) {
        report = json::parse(Slurp(png + ".json"), nullptr, false);
        if (report.is_object() || !game.running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (!report.is_object()) return false;
      std::printf("screenshot: %s (and %s.json), real time %.2f\n", png.c_str(), png.c_str(),
                  report["realTime"].get<double>());
      if (!shows(report["screens"])) continue;
      out.name = name;
      out.report = report;
      return out.picture.Load(png);
    }
    return false;
  }

  Picture::Box CanvasBox(engine::Vec2 centre, engine::Vec2 size) const {
    return view_->CanvasBoxFromTopLeft(540.0f + centre.x - size.x * 0.5f,
                                       960.0f - centre.y - size.y * 0.5f, size.x, size.y);
  }

  static int Area(const Picture::Box& b) { return b.width * b.height; }

  std::string window_;
  std::unique_ptr<GameView> view_;
  std::unique_ptr<TraceTail> trace_;
};

TEST_F(ContinueWindowTest, APaidContinueThenGameOverThenRestartAndAFocusLossPauses) {
  std::vector<std::string> args = {"--mute",
                                   "--seed",
                                   "1",
                                   "--no-intro",
                                   "--data-dir",
                                   Path("data"),
                                   "--trace",
                                   Path("trace.jsonl"),
                                   "--quit-after",
                                   std::to_string(kQuitAfter)};
  std::vector<std::string> offerShots, overShots, pauseShots;
  auto shots = [&](const char* prefix, const auto& times, std::vector<std::string>& names) {
    for (double at : times) {
      names.push_back(prefix + std::to_string(names.size() + 1));
      args.insert(args.end(),
                  {"--screenshot", Path(names.back() + ".png"), "--at", std::to_string(at)});
    }
  };
  shots("offer", kOfferShots, offerShots);
  shots("over", kOverShots, overShots);
  shots("pause", kPauseShots, pauseShots);
  ASSERT_TRUE(game.Start(args, dir)) << game.Log();
  const auto t0 = Clock::now();
  window_ = game.WaitForWindow(kStartSeconds);
  ASSERT_FALSE(window_.empty()) << "no game window\n" << game.Log();
  int width = 0, height = 0;
  ASSERT_TRUE(game.WindowSize(window_, width, height));
  view_ = std::make_unique<GameView>(width, height);
  trace_ = std::make_unique<TraceTail>(dir / "trace.jsonl");
  const auto& all = trace_->all();

  // ---- PLAY (the menu's StartButton, 130 canvas pixels below the centre); a click that came
  // before the menu could take it is made again.
  int entry = -1;
  for (int attempt = 0; attempt < 4 && entry < 0 && game.running(); ++attempt) {
    Click({0.0f, -130.0f});
    entry = WaitFor(-1, "entry", 3.0);
  }
  ASSERT_GE(entry, 0) << "PLAY did not start a run\n" << game.Log();
  std::printf("%.1f s: the run starts\n", Since(t0));

  // ---- the first loss, and the offer 0.75 s later
  const int lost = WaitFor(entry, "lost", kEventSeconds);
  ASSERT_GE(lost, 0) << "a run without input was not lost\n" << game.Log();
  const int offer = WaitFor(lost, "offer", 5.0);
  ASSERT_GE(offer, 0) << "no offer after the loss\n" << game.Log();
  EXPECT_EQ(all[static_cast<size_t>(offer)]["wallet"], kWallet);
  EXPECT_EQ(all[static_cast<size_t>(offer)]["price"], ContinueScreen::kPrice);
  std::printf("%.1f s: lost, the offer is up\n", Since(t0));

  Shot offerShot;
  ASSERT_TRUE(FirstShowing(
      offerShots, [](const json& s) { return s["offer"] == true; }, offerShot))
      << "no picture of the offer (the offer came at frame " << all[offer]["frame"] << ")\n"
      << game.Log();
  {
    SCOPED_TRACE(offerShot.name);
    const json& s = offerShot.report["screens"];
    const int counter = std::atoi(s["counter"].get<std::string>().c_str());
    EXPECT_GE(counter, 1) << s.dump();
    EXPECT_LE(counter, ContinueScreen::kCounterStart) << s.dump();
    EXPECT_EQ(s["wallet"], "YOU HAVE " + std::to_string(kWallet));
    EXPECT_EQ(s["gameOver"], false);
    EXPECT_EQ(s["timeScale"], 0.0) << "the run is frozen behind the offer";
    EXPECT_TRUE(offerShot.report["obstacles"].is_array());
    // The countdown's big gold number and the orange pay button, each where the layout puts it.
    const Picture& p = offerShot.picture;
    const Picture::Box counterBox = CanvasBox(kCounterAt, {600.0f, 340.0f});
    EXPECT_GT(p.Count(counterBox, kCounterGold, 40), Area(counterBox) / 20) << "no countdown";
    const Picture::Box payBox = CanvasBox(kPayAt, {700.0f, 170.0f});
    EXPECT_GT(p.Count(payBox, kPayOrange, 40), Area(payBox) / 3) << "no pay button";
  }

  // ---- a real click on the pay button: 25 coins, the lanes cleared, the count-in, the run on
  const int paid = [&] {
    for (int attempt = 0; attempt < 2; ++attempt) {
      Click(kPayAt);
      const int i = WaitFor(offer, "continue", 3.0);
      if (i >= 0) return i;
    }
    return -1;
  }();
  ASSERT_GE(paid, 0) << "the click on the pay button bought no continue\n" << game.Log();
  EXPECT_EQ(all[static_cast<size_t>(paid)]["with"], "pay");
  EXPECT_EQ(all[static_cast<size_t>(paid)]["wallet"], kWallet - ContinueScreen::kPrice);
  const int resumed = WaitFor(paid, "resume", 15.0);
  ASSERT_GE(resumed, 0) << "the run did not resume after the continue\n" << game.Log();
  EXPECT_EQ(all[static_cast<size_t>(resumed)]["from"], "continue");
  std::printf("%.1f s: paid, counted in and resumed\n", Since(t0));
  // From the loss to the end of the count-in the game's clock stands still, so nothing moves
  // down the lanes: no obstacle comes, none is missed (the obstacles the continue clears from
  // the lanes go as uncounted misses).
  const double frozenAt = all[static_cast<size_t>(lost)]["t"];
  for (int i = lost; i <= resumed; ++i) {
    const json& line = all[static_cast<size_t>(i)];
    EXPECT_NEAR(line["t"].get<double>(), frozenAt, 1e-3) << line.dump();
    EXPECT_NE(Ev(line), "spawn") << line.dump();
    EXPECT_FALSE(Ev(line) == "miss" && line["counted"] == true) << line.dump();
  }

  // ---- the second loss: no offer this time, the game-over screen 0.75 s later
  const int lost2 = WaitFor(resumed, "lost", kEventSeconds);
  ASSERT_GE(lost2, 0) << "the continued run was not lost again\n" << game.Log();
  const int over = WaitFor(lost2, "gameover", 5.0);
  ASSERT_GE(over, 0) << "no game over after the second loss\n" << game.Log();
  const auto overSeen = Clock::now();
  EXPECT_LT(WaitFor(lost2, "offer", 0.0), 0) << "a second offer in one run";
  const json overLine = all[static_cast<size_t>(over)];
  std::printf("%.1f s: lost again, game over: %s\n", Since(t0), overLine.dump().c_str());
  const int grade = overLine["grade"];
  EXPECT_EQ(grade, all[static_cast<size_t>(lost2)]["grade"]);

  Shot overShot;
  ASSERT_TRUE(FirstShowing(
      overShots, [](const json& s) { return s["gameOver"] == true; }, overShot))
      << "no picture of the game-over screen\n"
      << game.Log();
  {
    SCOPED_TRACE(overShot.name);
    const json& s = overShot.report["screens"];
    EXPECT_EQ(s["offer"], false);
    EXPECT_EQ(s["polaroid"], "default_polaroid_" + std::to_string(grade));
    EXPECT_EQ(s["yourScore"], std::to_string(overLine["score"].get<int>()));
    EXPECT_EQ(s["coinsText"], std::to_string(overLine["coins"].get<int>()) + "X ");
    EXPECT_EQ(s["timeScale"], 0.0);
    const Picture& p = overShot.picture;
    // The polaroid: its white frame is most of the picture's border and caption strip, and
    // nothing of the dim backdrop (which is dark in every channel) is that bright.
    const Picture::Box polaroid = CanvasBox(kPolaroidAt, kPolaroidSize);
    EXPECT_GT(p.Count(polaroid, kPolaroidWhite, 12), Area(polaroid) / 5)
        << "the polaroid's place does not show the polaroid";
    // The panel around it: its fill on both sides of the polaroid.
    for (float side : {-1.0f, 1.0f}) {
      const Picture::Box margin = CanvasBox({side * 360.0f, 250.0f}, {120.0f, 500.0f});
      EXPECT_GT(p.Count(margin, kPanelFill, 10), Area(margin) * 8 / 10)
          << "no panel beside the polaroid on the " << (side < 0 ? "left" : "right");
    }
    // Outside the panel (940 wide): the dim backdrop, no panel fill.
    const Picture::Box outside = CanvasBox({-515.0f, 0.0f}, {40.0f, 600.0f});
    EXPECT_LT(p.Count(outside, kPanelFill, 6), Area(outside) / 10);
    EXPECT_EQ(p.Count(outside, kPolaroidWhite, 60), 0);
    // The score's white number and the coins' gold, and the green Restart button.
    const Picture::Box score = CanvasBox({0.0f, -190.0f}, {800.0f, 120.0f});
    EXPECT_GT(p.Count(score, Picture::Hex(0xffffff), 30), 200) << "no score number";
    const Picture::Box coins = CanvasBox({0.0f, -320.0f}, {520.0f, 100.0f});
    EXPECT_GT(p.Count(coins, kCounterGold, 50), 500) << "no coins row";
    const Picture::Box restart = CanvasBox(kRestartAt, {400.0f, 170.0f});
    EXPECT_GT(p.Count(restart, kRetryGreen, 40), Area(restart) / 3) << "no Restart button";
  }

  // ---- a real click on Restart, once its 1.5 s lock is over: a new run starts
  const double locked = 2.0 - std::chrono::duration<double>(Clock::now() - overSeen).count();
  if (locked > 0) std::this_thread::sleep_for(std::chrono::duration<double>(locked));
  int entry2 = -1;
  for (int attempt = 0; attempt < 2 && entry2 < 0; ++attempt) {
    Click(kRestartAt);
    entry2 = WaitFor(over, "entry", 8.0);
  }
  ASSERT_GE(entry2, 0) << "Restart did not start a new run\n" << game.Log();
  ASSERT_GE(WaitFor(entry2, "spawn", 10.0), 0) << "no obstacle in the new run\n" << game.Log();
  std::printf("%.1f s: restarted\n", Since(t0));

  // ---- the focus goes elsewhere (to the root window: there is no other client on the
  // server): the running run pauses. The pause button shows only some seconds into a piece,
  // and before that a focus loss rightly does nothing, so the focus goes back and away again
  // until the trace says "pause".
  EXPECT_LT(WaitFor(entry2, "pause", 0.0), 0) << "paused before the focus went away";
  std::string root;
  ASSERT_TRUE(game.Xdotool("search --maxdepth 0 --name ''", &root)) << root;
  root = root.substr(0, root.find('\n'));
  int paused = -1;
  for (int attempt = 0; attempt < 20 && paused < 0 && game.running(); ++attempt) {
    game.Xdotool("windowfocus --sync " + window_);
    game.Xdotool("windowfocus " + root);
    paused = WaitFor(entry2, "pause", 1.0);
  }
  ASSERT_GE(paused, 0) << "the run did not pause when the window lost its focus\n" << game.Log();
  std::printf("%.1f s: paused by the focus loss\n", Since(t0));

  Shot pauseShot;
  const bool pauseShown = FirstShowing(
      pauseShots, [](const json& s) { return s["pauseMenu"] == true; }, pauseShot);
  EXPECT_TRUE(pauseShown) << "no picture of the pause menu (paused at " << Since(t0)
                          << " s of wall time)";
  if (pauseShown) {
    const json& s = pauseShot.report["screens"];
    EXPECT_EQ(s["paused"], true);
    EXPECT_EQ(s["timeScale"], 0.0);
    EXPECT_EQ(s["gameOver"], false);
  }
  const int status = game.Wait(kEventSeconds);
  EXPECT_EQ(status, 0) << game.Log();
  trace_->ReadNew();
  // Paused to the end: the clock stood still and nothing more came down the lanes.
  const double pausedAt = all[static_cast<size_t>(paused)]["t"];
  for (size_t i = static_cast<size_t>(paused); i < all.size(); ++i) {
    EXPECT_NE(Ev(all[i]), "spawn") << all[i].dump();
    EXPECT_NEAR(all[i]["t"].get<double>(), pausedAt, 1e-3) << all[i].dump();
  }
}

}  // namespace
