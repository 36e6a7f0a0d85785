// Whole runs of the game without a window, played by the autoplay player through real touches.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/run/HeadlessRunner.h"
#include "common/Enums.h"
#include "common/ProcessState.h"
#include "engine/Log.h"
#include "platform/Services.h"
#include "support/RunFolderFixture.h"

namespace fs = std::filesystem;

namespace {

class HeadlessRunTest : public RunFolderFixture {
 protected:
  HeadlessRunTest() : RunFolderFixture("headless") {}

  RunSummary Play(const std::string& skill, double minutes, uint32_t seed = 7,
                  const std::string& data = "data", const std::string& trace = "",
                  const std::function<void(AppOptions&)>& more = nullptr) {
    AppOptions o;
    o.headless = true;
    o.autoplay = skill;
    o.minutes = minutes;
    o.seed = seed;
    o.dataDir = (dir / data).string();
    if (!trace.empty()) o.tracePath = (dir / trace).string();
    if (more) more(o);
    ProcessState::ResetAll();  // each run is a new process
    return HeadlessRunner(o).Run();
  }

  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(HeadlessRunTest, APerfectPlayerFromAFreshInstallClimbsToIntermediateWithoutAMiss) {
  const RunSummary s = Play("perfect", 8.0);
  EXPECT_TRUE(s.phasesReached[static_cast<size_t>(Phase::TUTORIAL)])
      << "a first launch teaches first";
  EXPECT_GE(s.highestPhase, static_cast<int>(Phase::INTERMEDIATE)) << s.ToText();
  EXPECT_EQ(s.countedMisses, 0) << s.ToText();
  EXPECT_EQ(s.ending, "minutes reached");
  EXPECT_GT(s.hitsByGrade[static_cast<size_t>(InputGrade::EXCELLENT)], 50);
  EXPECT_GT(s.finalScore, 0);
  EXPECT_GE(s.piecesPlayed, 4);
}

TEST_F(HeadlessRunTest, AnIdlePlayerIsLostInTheFirstGamePieceAndDeclinesTheOffer) {
  const RunSummary s = Play("idle", 10.0);
  EXPECT_EQ(s.ending, "game over") << s.ToText();
  // The tutorial forgives: it ends at its piece's exit cue, and the first game piece is lost.
  EXPECT_EQ(s.highestPhase, static_cast<int>(Phase::NOOB)) << s.ToText();
  EXPECT_EQ(s.piecesPlayed, 2);
  EXPECT_EQ(s.runGrade, 0) << "nothing was cleaned";
  EXPECT_EQ(s.hitsByGrade[0] + s.hitsByGrade[1] + s.hitsByGrade[2], 0);
  EXPECT_EQ(s.losses, 1);
  EXPECT_EQ(s.offers, 1);
  EXPECT_EQ(s.continuesPaid + s.continuesVideo, 0);
  ASSERT_EQ(s.runs.size(), 1u);
  EXPECT_EQ(s.runs[0].grade, 0);
  EXPECT_EQ(s.runs[0].coins, 0);
  EXPECT_EQ(s.runs[0].skin, "default");
}

// Several runs in one process, from a fresh folder: coins are earned run by run and saved, a
// later run pays for its continue, and the summary adds up with the trace.
TEST_F(HeadlessRunTest, SloppyRunsEarnCoinsAndALaterRunPaysForItsContinue) {
  const RunSummary s = Play("sloppy", 30.0, 11, "data", "runs.jsonl", [](AppOptions& o) {
    o.runs = 3;
    o.continueChoice = "pay";
  });
  ASSERT_EQ(s.ending, "game over") << s.ToText();
  ASSERT_EQ(s.runs.size(), 3u) << s.ToText();
  EXPECT_EQ(s.walletStart, 0);
  EXPECT_GE(s.continuesPaid, 1) << s.ToText();
  EXPECT_EQ(s.runs[0].continuesPaid, 0) << "a fresh wallet cannot pay in the first run";
  int earned = 0, paid = 0;
  for (const auto& r : s.runs) {
    earned += r.coins;
    paid += r.continuesPaid;
    EXPECT_EQ(r.coins, r.score > 0 ? r.score / 100 + 1 : 0);
  }
  EXPECT_EQ(earned, s.coins);
  EXPECT_EQ(s.walletEnd - s.walletStart, earned - 25 * paid) << s.ToText();

  // The trace tells the same story: one "gameover" per run with its coins, one "continue" per
  // paid continue, and the best score only ever grows.
  std::ifstream in(dir / "runs.jsonl");
  std::string line;
  int traceCoins = 0, traceContinues = 0, best = 0, overs = 0, offers = 0;
  // The obstacles a paid continue clears leave the cleaning area in the continue's frame; none
  // is a miss of the player's (a miss silences its kind's instrument until the next hit).
  int64_t continueFrame = -1;
  while (std::getline(in, line)) {
    const auto j = nlohmann::json::parse(line);
    const std::string ev = j["ev"];
    if (ev == "miss") {
      EXPECT_NE(j["frame"].get<int64_t>(), continueFrame)
          << "a cleared obstacle as a miss: " << line;
    }
    if (ev == "continue") continueFrame = j["frame"].get<int64_t>();
    if (ev == "gameover") {
      ++overs;
      traceCoins += j["coins"].get<int>();
      EXPECT_GE(j["best"].get<int>(), best);
      best = j["best"].get<int>();
    } else if (ev == "continue") {
      EXPECT_EQ(j["with"], "pay");
      ++traceContinues;
    } else if (ev == "offer") {
      ++offers;
    } else if (ev == "hit") {
      // A later run's first hit used to carry its points less the last run's final score.
      EXPECT_GT(j["points"].get<int>(), 0) << line;
    }
  }
  EXPECT_EQ(overs, 3);
  EXPECT_EQ(traceCoins, earned);
  EXPECT_EQ(traceContinues, paid);
  EXPECT_EQ(offers, s.offers);
  EXPECT_EQ(best, s.bestScore);

  // Saved: a new process starts with the wallet and the best score the runs left.
  const RunSummary again = Play("idle", 10.0, 12, "data");
  EXPECT_EQ(again.walletStart, s.walletEnd);
  EXPECT_GE(again.bestScore, s.bestScore);
}

// A shopper from a fresh folder: coins earned run by run buy the beach skin at the menu as soon
// as the wallet holds its price, and every later run is played in it.
TEST_F(HeadlessRunTest, ASloppyShopperBuysTheBeachSkinOnceTheWalletAllowsAndPlaysInIt) {
  const RunSummary s = Play("sloppy", 30.0, 1, "data", "shop.jsonl", [](AppOptions& o) {
    o.runs = 3;
    o.shop = "beach";
  });
  ASSERT_EQ(s.runs.size(), 3u) << s.ToText();
  std::ifstream in(dir / "shop.jsonl");
  std::string line;
  int wallet = 0, runsOver = 0, boughtAfterRun = -1;
  std::string lastSpawnSprite;
  bool defaultAfterBuy = false;
  while (std::getline(in, line)) {
    const auto j = nlohmann::json::parse(line);
    const std::string ev = j["ev"];
    if (ev == "gameover") {
      wallet += j["coins"].get<int>();
      ++runsOver;
    } else if (ev == "buy") {
      EXPECT_EQ(j["skin"], "beach");
      EXPECT_GE(wallet, j["price"].get<int>()) << "bought only once the wallet allowed";
      EXPECT_EQ(j["wallet"].get<int>(), wallet - j["price"].get<int>());
      boughtAfterRun = runsOver;
    } else if (ev == "spawn" && boughtAfterRun >= 0) {
      lastSpawnSprite = j["sprite"];
      if (lastSpawnSprite.rfind("beach_", 0) != 0) defaultAfterBuy = true;
    }
  }
  ASSERT_GE(boughtAfterRun, 1) << "the first run cannot pay 150 coins";
  ASSERT_LT(boughtAfterRun, 3) << s.ToText();
  // Not sooner than it could: the run before the purchase left the wallet short of the price.
  int before = 0;
  for (int r = 0; r < boughtAfterRun - 1; ++r) before += s.runs[static_cast<size_t>(r)].coins;
  EXPECT_LT(before, 150);
  EXPECT_FALSE(defaultAfterBuy) << "every obstacle after the purchase wears the beach skin";
  for (size_t r = 0; r < s.runs.size(); ++r)
    EXPECT_EQ(s.runs[r].skin, static_cast<int>(r) >= boughtAfterRun ? "beach" : "default") << r;
}

// Each way a rewarded video can end, produced on purpose by the ad service's modes.
TEST_F(HeadlessRunTest, TheVideoContinueFollowsTheAdServiceMode) {
  struct Case {
    const char* mode;
    int videoContinues;
  };
  for (const Case c :
       {Case{"ok", 1}, Case{"skip", 0}, Case{"fail", 0}, Case{"never", 0}, Case{"none", 0}}) {
    SCOPED_TRACE(c.mode);
    const RunSummary s =
        Play("idle", 10.0, 7, std::string("ads-") + c.mode, "", [&](AppOptions& o) {
          o.continueChoice = "video";
          o.ads = c.mode;
        });
    EXPECT_EQ(s.ending, "game over") << s.ToText();
    EXPECT_EQ(s.offers, 1) << s.ToText();
    EXPECT_EQ(s.continuesVideo, c.videoContinues) << s.ToText();
    EXPECT_EQ(s.losses, 1 + c.videoContinues) << "a continued idle run is lost again";
  }
}

TEST_F(HeadlessRunTest, TheSameSeedGivesTheSameRunAndTrace) {
  const RunSummary a = Play("good", 4.0, 42, "a", "a.jsonl");
  const RunSummary b = Play("good", 4.0, 42, "b", "b.jsonl");
  auto strip = [](RunSummary s) {
    s.wallSeconds = 0;
    return s.ToJson();
  };
  EXPECT_EQ(strip(a), strip(b));
  const std::string ta = Slurp(dir / "a.jsonl");
  const std::string tb = Slurp(dir / "b.jsonl");
  EXPECT_GT(ta.size(), 10000u);
  EXPECT_TRUE(ta == tb) << "traces differ first at byte "
                        << std::mismatch(ta.begin(), ta.end(), tb.begin(), tb.end()).first -
                               ta.begin();
  for (const char* ev :
       {"\"ev\":\"entry\"", "\"ev\":\"beat\"", "\"ev\":\"spawn\"", "\"ev\":\"tap\"",
        "\"ev\":\"swipe\"", "\"ev\":\"hit\"", "\"ev\":\"phase\"", "\"ev\":\"life\""})
    EXPECT_NE(ta.find(ev), std::string::npos) << ev;
  const RunSummary c = Play("good", 4.0, 43, "c");
  EXPECT_NE(strip(a), strip(c)) << "another seed plays another game";
}

TEST_F(HeadlessRunTest, MinutesBoundTheRunAndProgressIsSaved) {
  const RunSummary s = Play("perfect", 1.0);
  EXPECT_EQ(s.ending, "minutes reached");
  EXPECT_NEAR(s.gameSeconds, 60.0, 1.0 / 60 + 1e-9);
  EXPECT_EQ(s.frames, 3600u);
  EXPECT_TRUE(fs::exists(dir / "data" / "settings.dat")) << "the leaderboard or the store wrote";
}

TEST_F(HeadlessRunTest, TheExecutableRefusesBadFlagsWithStatusTwo) {
  struct Case {
    const char* args;
    int status;
  };
  const Case cases[] = {
      {"--help", 0},
      {"--headless --autoplay brilliant", 2},
      {"--headless --fps 0", 2},
      {"--headless --minutes -1", 2},
      {"--no-such-flag", 2},
  };
  for (const auto& c : cases) {
    const std::string cmd = std::string(BEATSWEEP_EXE) + " " + c.args + " > /dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << c.args;
    EXPECT_EQ(WEXITSTATUS(rc), c.status) << c.args;
  }
}

TEST_F(HeadlessRunTest, VersionAndHelpTellWhatTheGameIsAndReads) {
  const std::string cmd = std::string(BEATSWEEP_EXE) + " --version > " + (dir / "v").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string version = Slurp(dir / "v");
  EXPECT_EQ(version.rfind("beatsweep ", 0), 0u) << version;
  EXPECT_NE(version.find_first_of("0123456789"), std::string::npos) << version;
  EXPECT_EQ(std::count(version.begin(), version.end(), '\n'), 1) << version;

  const std::string help = std::string(BEATSWEEP_EXE) + " --help > " + (dir / "h").string();
  ASSERT_EQ(std::system(help.c_str()), 0);
  const std::string text = Slurp(dir / "h");
  for (const char* variable :
       {"BEATSWEEP_DATA_DIR", "BEATSWEEP_CONFIG_DIR", "BEATSWEEP_ASSET_DIR", "BEATSWEEP_FONT_DIR",
        "BEATSWEEP_LOG", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME", "SDL_RENDER_DRIVER"})
    EXPECT_NE(text.find(std::string("\n  ") + variable), std::string::npos) << variable;
}

// A data folder that cannot hold the progress used to give three lines (the folder, "progress
// will not be saved", no leaderboard), a whole run played into memory and status 0. Now it is
// one line that names the folder and where it came from, no run and status 2.
TEST_F(HeadlessRunTest, AnUnusableDataFolderIsOneLineAndStatusTwo) {
  { std::ofstream(dir / "afile") << "x"; }
  const std::string folder = (dir / "afile" / "x").string();
  struct Case {
    std::string env, args;
    std::vector<std::string> named;  // what the line must name
  };
  const Case cases[] = {
      {"", "--headless --minutes 0.1 --data-dir " + folder, {folder, "--data-dir"}},
      {"BEATSWEEP_DATA_DIR=" + folder,
       "--headless --minutes 0.1",
       {folder, "BEATSWEEP_DATA_DIR", "--data-dir"}},
#ifdef BEATSWEEP_HAS_DESKTOP
      // The window stops before it opens (the dummy driver: no display needed to get there).
      {"SDL_VIDEODRIVER=dummy", "--mute --data-dir " + folder, {folder, "--data-dir"}},
#endif
  };
  for (const Case& c : cases) {
    const std::string cmd = "env XDG_CONFIG_HOME=" + (dir / "config").string() + " " + c.env + " " +
                            BEATSWEEP_EXE + " " + c.args + " > " + (dir / "out").string() + " 2> " +
                            (dir / "err").string();
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << cmd;
    EXPECT_EQ(WEXITSTATUS(rc), 2) << cmd;
    const std::string err = Slurp(dir / "err");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    for (const std::string& name : c.named) EXPECT_NE(err.find(name), std::string::npos) << err;
    EXPECT_EQ(Slurp(dir / "out"), "") << "no run, so no summary";
  }
}

}  // namespace
