// The real window under Xvfb, played by the perfect autoplay player: three screenshots of one
// run (the intro, the middle of the first piece, the stage clear), each checked twice, through
// the report the game writes beside it and through the picture's own pixels.
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "GameView.h"
#include "Picture.h"
#include "TraceTail.h"
#include "WindowFixture.h"
#include "scenes/GameLayout.h"

using nlohmann::json;

namespace {

// The night street's markings (the ground art): neon pink dashes between the lanes, a cyan line
// along each edge of the street.
constexpr Picture::Rgb kDividerPink = Picture::Hex(0xff3fa4);
constexpr Picture::Rgb kEdgeCyan = Picture::Hex(0x4de8ff);
constexpr float kDividerX = game_layout::kLaneSpacing * 0.5f;  // between lanes: +-1.25
constexpr float kEdgeX = 3.6f;                                 // 90 / 900 of the art's width
// The banner's words, "STAGE CLEARED", in green.
constexpr Picture::Rgb kBannerGreen = Picture::Hex(0x7cf29c);

// Times of the three pictures, in seconds of game time. The menu's PLAY is pressed at once and
// "SampleScene" is up by 0.6 s; its piece starts at 3.4 s, so 2 s is the intro. The first
// piece (NOOB) ends and the stage is cleared at about 93.8 s; the banner is opaque from 0.4 s
// to 2.4 s after that, so 95.2 s lands in the middle of it.
constexpr double kIntroAt = 2.0;
constexpr double kMidAt = 45.0;
constexpr double kClearAt = 95.2;

int ScoreNumber(const json& report) {
  if (!report["score"].is_string()) return -1;
  const std::string text = report["score"];
  const size_t nl = text.find('\n');
  return nl == std::string::npos ? -1 : std::atoi(text.c_str() + nl + 1);
}

class WindowRunTest : public WindowFixture {
 protected:
  struct Shot {
    std::string name;
    double at;
    json report;
    Picture picture;
  };

  void LoadShot(Shot& s) {
    const std::string png = Path(s.name + ".png");
    std::printf("screenshot: %s (and %s.json)\n", png.c_str(), png.c_str());
    ASSERT_TRUE(s.picture.Load(png)) << s.picture.error();
    s.report = json::parse(Slurp(png + ".json"), nullptr, false);
    ASSERT_TRUE(s.report.is_object()) << png << ".json is not JSON";
  }

  // The street is drawn: the dividers' pink and the edges' cyan run down their columns (the
  // dashes are on more than half of each board), over the lane area below the life bar.
  void ExpectLanes(const Shot& s, const GameView& view) {
    const int top = static_cast<int>(view.World({0, game_layout::kLaneTopY}).y);
    const int bottom = view.view().y + view.view().height;
    const int rows = bottom - top;
    auto column = [&](float x) {
      const int cx = static_cast<int>(view.World({x, 0}).x);
      return Picture::Box{cx - 4, top, 9, rows};
    };
    for (float x : {-kDividerX, kDividerX})
      EXPECT_GT(s.picture.RowsWith(column(x), kDividerPink, 24), rows * 4 / 10)
          << s.name << ": the lane divider at x " << x;
    for (float x : {-kEdgeX, kEdgeX})
      EXPECT_GT(s.picture.RowsWith(column(x), kEdgeCyan, 24), rows * 6 / 10)
          << s.name << ": the street's edge at x " << x;
    EXPECT_GT(s.picture.DistinctColours(), 1000u) << s.name << ": a flat picture";
    EXPECT_LT(s.picture.LargestColourShare(), 0.7) << s.name;  // the lanes: about 0.54
  }
};

TEST_F(WindowRunTest, APerfectRunShowsLanesObstaclesTheScoreAndTheStageBanner) {
  SeedTutorialDone();
  std::vector<Shot> shots = {
      {"intro", kIntroAt, {}, {}}, {"mid", kMidAt, {}, {}}, {"clear", kClearAt, {}, {}}};
  std::vector<std::string> args = {"--autoplay", "perfect", "--seed",
                                   "1",          "--mute",  "--data-dir",
                                   Path("data"), "--trace", Path("trace.jsonl")};
  for (const Shot& s : shots) {
    args.insert(args.end(), {"--screenshot", Path(s.name + ".png"), "--at", std::to_string(s.at)});
  }
  ASSERT_TRUE(game.Start(args, dir)) << game.Log();
  // The run ends by itself after its last picture, in about 96 s of real time; the bound is for
  // a machine that cannot keep up (the game then runs slower than real time).
  const int status = game.Wait(kClearAt * 3);
  ASSERT_NE(status, -1) << "the window run did not end\n" << game.Log();
  ASSERT_EQ(status, 0) << game.Log();

  for (Shot& s : shots) ASSERT_NO_FATAL_FAILURE(LoadShot(s));
  Shot& intro = shots[0];
  Shot& mid = shots[1];
  Shot& clear = shots[2];
  const GameView view(intro.picture.width(), intro.picture.height());

  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.report["scene"], "SampleScene");
    EXPECT_GE(s.report["realTime"].get<double>(), s.at);
    EXPECT_LT(s.report["realTime"].get<double>(), s.at + 0.5) << "the picture came late";
    EXPECT_EQ(s.picture.width(), mid.picture.width());
    ExpectLanes(s, view);
  }

  // ---- the intro: the street and the score at 0, nothing on the lanes yet
  EXPECT_EQ(intro.report["phase"], "NOOB") << "the tutorial was seeded as done";
  EXPECT_EQ(intro.report["score"], "SCORE\n0");
  EXPECT_TRUE(intro.report["obstacles"].empty()) << intro.report.dump(2);
  EXPECT_FALSE(intro.report["stageCleared"]["active"].get<bool>());
  // Lanes and nothing else: the lanes' middles carry no divider pink.
  const int laneTop = static_cast<int>(view.World({0, game_layout::kLaneTopY}).y);
  for (float x : game_layout::kLaneX) {
    const int cx = static_cast<int>(view.World({x, 0}).x);
    EXPECT_LT(intro.picture.RowsWith({cx - 4, laneTop, 9, 200}, kDividerPink, 24), 10)
        << "pink in the middle of the lane at x " << x;
  }

  // ---- the middle of the piece: obstacles of more than one kind, drawn where the report says
  std::set<std::string> kinds;
  for (const json& k : mid.report["kinds"])
    if (k != "NONE") kinds.insert(k.get<std::string>());
  EXPECT_GE(kinds.size(), 2u) << mid.report.dump(2);
  int drawn = 0;
  for (const json& o : mid.report["obstacles"]) {
    const engine::Vec2 at{o["x"].get<float>(), o["y"].get<float>()};
    if (o["cleaned"].get<bool>() || std::abs(at.y) > game_layout::kScreenTopY - 1.0f) continue;
    // One in the top two units of the lanes is still coming in (the drunk guy walks in from
    // beside them) and covers only part of its box there: seen at 15% to 24% when the picture
    // fell a frame later on a loaded machine.
    if (at.y > game_layout::kLaneTopY - 2.0f) continue;
    // The street behind an obstacle is plain lane colour (and the zone's rings, which the intro
    // shows too): where the intro and this picture differ, something is drawn over it.
    const Picture::Box box = view.WorldBox(at, 0.5f, 0.5f);
    const double share = mid.picture.DifferingShare(intro.picture, box, 40);
    EXPECT_GT(share, 0.25) << o["kind"] << " at (" << at.x << ", " << at.y << ") is not drawn";
    ++drawn;
  }
  EXPECT_GE(drawn, 2) << mid.report.dump(2);
  EXPECT_FALSE(mid.report["stageCleared"]["active"].get<bool>());

  // ---- the score text: a new number at each look, in the report and in the pixels
  const Picture::Box scoreBox = view.CanvasBoxFromTopLeft(40, 40, 420, 150);
  const int introScore = ScoreNumber(intro.report);
  const int midScore = ScoreNumber(mid.report);
  const int clearScore = ScoreNumber(clear.report);
  EXPECT_EQ(introScore, 0);
  EXPECT_GT(midScore, introScore);
  EXPECT_GT(clearScore, midScore);
  EXPECT_GT(mid.picture.DifferingShare(intro.picture, scoreBox, 60), 0.01)
      << "the score's pixels did not change between the intro and the middle";
  EXPECT_GT(clear.picture.DifferingShare(mid.picture, scoreBox, 60), 0.01)
      << "the score's pixels did not change between the middle and the stage clear";

  // ---- the stage clear: the banner, fully shown, in green words across the middle
  TraceTail trace(dir / "trace.jsonl");
  trace.ReadNew();
  double clearedAt = -1;
  for (const json& line : trace.all())
    if (line["ev"] == "phase" && line["phase"] == "EASY") clearedAt = line["t"];
  EXPECT_TRUE(clear.report["stageCleared"]["active"].get<bool>())
      << "the stage was cleared at " << clearedAt << " s by the trace";
  EXPECT_GT(clear.report["stageCleared"]["alpha"].get<double>(), 0.9)
      << "the stage was cleared at " << clearedAt << " s by the trace";
  const engine::Vec2 bannerCentre = view.CanvasFromCentre({0, 200});
  const float s = view.pointsPerCanvasPixel();
  const Picture::Box banner{static_cast<int>(bannerCentre.x - 480 * s),
                            static_cast<int>(bannerCentre.y - 110 * s), static_cast<int>(960 * s),
                            static_cast<int>(220 * s)};
  EXPECT_GT(clear.picture.DifferingShare(mid.picture, banner, 40), 0.3)
      << "the banner's place looks as it did before the stage clear";
  EXPECT_GT(clear.picture.Count(banner, kBannerGreen, 24), 1000) << "no banner words";
  EXPECT_LT(mid.picture.Count(banner, kBannerGreen, 24), 100);
  EXPECT_LT(intro.picture.Count(banner, kBannerGreen, 24), 100);

  // ---- the run behind the pictures: played, and without a miss
  int hits = 0, counted = 0;
  for (const json& line : trace.all()) {
    hits += line["ev"] == "hit" ? 1 : 0;
    counted += line["ev"] == "miss" && line["counted"] == true ? 1 : 0;
  }
  EXPECT_GT(hits, 50);  // about 70 in the first piece
  EXPECT_EQ(counted, 0);
}

// Pairs in order: a picture without its time, or a time without its picture, is refused before
// any window opens.
TEST(WindowFlagsTest, EachScreenshotTakesItsOwnTime) {
  const char* refused[] = {
      "--screenshot a.png --screenshot b.png --at 1",
      "--screenshot a.png --at 1 --at 2",
      "--at 3",
      "--screenshot a.png --at 1 2",
      "--headless --screenshot a.png --at 1",
  };
  for (const char* args : refused) {
    const std::string cmd = std::string(BEATSWEEP_EXE) + " " + args + " > /dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << args;
    EXPECT_EQ(WEXITSTATUS(rc), 2) << args;
  }
}

}  // namespace
