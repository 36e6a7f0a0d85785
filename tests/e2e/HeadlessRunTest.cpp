// Whole runs of the game without a window, played by the autoplay player through real touches.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/run/HeadlessRunner.h"
#include "common/Enums.h"
#include "common/ProcessState.h"
#include "engine/Log.h"
#include "platform/Services.h"

namespace fs = std::filesystem;

namespace {

class HeadlessRunTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("headless-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ProcessState::ResetAll();
    engine::Log::BeginCapture();
  }
  void TearDown() override {
    engine::Log::EndCapture();
    ProcessState::ResetAll();
    platform::Services::Reset();
    fs::remove_all(dir);
  }

  RunSummary Play(const std::string& skill, double minutes, uint32_t seed = 7,
                  const std::string& data = "data", const std::string& trace = "") {
    AppOptions o;
    o.headless = true;
    o.autoplay = skill;
    o.minutes = minutes;
    o.seed = seed;
    o.dataDir = (dir / data).string();
    if (!trace.empty()) o.tracePath = (dir / trace).string();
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

TEST_F(HeadlessRunTest, AnIdlePlayerIsLostInTheFirstGamePiece) {
  const RunSummary s = Play("idle", 10.0);
  EXPECT_EQ(s.ending, "lost") << s.ToText();
  // The tutorial forgives: it ends at its piece's exit cue, and the first game piece is lost.
  EXPECT_EQ(s.highestPhase, static_cast<int>(Phase::NOOB)) << s.ToText();
  EXPECT_EQ(s.piecesPlayed, 2);
  EXPECT_EQ(s.runGrade, 0) << "nothing was cleaned";
  EXPECT_EQ(s.hitsByGrade[0] + s.hitsByGrade[1] + s.hitsByGrade[2], 0);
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

}  // namespace
