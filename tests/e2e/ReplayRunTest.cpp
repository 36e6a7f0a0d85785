// Record, then play back: a replay of a headless run plays to the same summary and the same
// trace, byte for byte, for every autoplay skill, with continues, shopping and videos; an
// edited replay is found out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/run/HeadlessRunner.h"
#include "app/run/Replay.h"
#include "app/run/ReplayCheck.h"
#include "app/run/ReplayPlayer.h"
#include "app/run/ReplayRecorder.h"
#include "common/ProcessState.h"
#include "engine/ui/UiInputRouter.h"
#include "support/RunFolderFixture.h"

namespace fs = std::filesystem;

namespace {

class ReplayRunTest : public RunFolderFixture {
 protected:
  ReplayRunTest() : RunFolderFixture("replay") {}

  RunSummary Run(AppOptions o) {
    ReplayCheck::ResetProcess();  // each run is a new process
    return HeadlessRunner(std::move(o)).Run();
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The summary as JSON, less the wall clock's figures.
  static nlohmann::json Comparable(const RunSummary& s) {
    nlohmann::json j = nlohmann::json::parse(s.ToJson());
    j.erase("wallSeconds");
    return j;
  }
  Replay Load(const fs::path& p) {
    Replay r;
    EXPECT_EQ(ReplayPlayer::Load(p.string(), r), "");
    return r;
  }
};

struct Recorded {
  const char* name;
  std::function<void(AppOptions&)> set;
};

TEST_F(ReplayRunTest, EveryRecordedRunPlaysBackToTheSameSummaryAndTrace) {
  const Recorded cases[] = {
      {"perfect climbs", [](AppOptions& o) { o.autoplay = "perfect", o.seed = 3, o.minutes = 9; }},
      {"good at 144 fps",
       [](AppOptions& o) { o.autoplay = "good", o.seed = 4, o.minutes = 4, o.fps = 144; }},
      {"sloppy continues with videos and runs again",
       [](AppOptions& o) {
         o.autoplay = "sloppy", o.seed = 5, o.runs = 3, o.continueChoice = "video";
         o.freeCoins = 2;
       }},
      {"sloppy pays, shops and skips videos",
       [](AppOptions& o) {
         o.autoplay = "sloppy", o.seed = 7, o.runs = 4, o.continueChoice = "pay";
         o.shop = "beach", o.freeCoins = 12, o.ads = "skip";
       }},
      {"idle twice", [](AppOptions& o) { o.autoplay = "idle", o.seed = 1, o.runs = 2; }},
  };
  for (const Recorded& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / "case";
    fs::remove_all(folder);
    fs::create_directories(folder);
    AppOptions rec;
    rec.headless = true;
    rec.dataDir = (folder / "data").string();
    rec.tracePath = (folder / "recorded.jsonl").string();
    rec.recordPath = (folder / "run.replay").string();
    c.set(rec);
    const RunSummary recorded = Run(rec);

    AppOptions play;
    play.headless = true;
    play.replayPath = rec.recordPath;
    play.tracePath = (folder / "replayed.jsonl").string();
    const RunSummary replayed = Run(play);
    EXPECT_EQ(Comparable(replayed), Comparable(recorded));
    const std::string trace = Slurp(folder / "recorded.jsonl");
    EXPECT_GT(trace.size(), 1000u);
    EXPECT_TRUE(trace == Slurp(folder / "replayed.jsonl")) << "the traces differ";
    // The replay leaves the player's progress alone: no file is written but the trace.
    EXPECT_FALSE(fs::exists(fs::path(play.replayPath).parent_path() / "settings.dat"));

    // A run that ended on a new best also kept its replay beside the progress, and that one
    // checks out at the run's score.
    const fs::path best = ReplayRecorder::BestRunFile(rec.dataDir, "beatsweep.highscores");
    if (recorded.bestScore > 0 && !recorded.runs.empty()) {
      auto kept = std::make_unique<Replay>(Load(best));
      ReplayCheck::ResetProcess();
      const ReplayVerdict v = ReplayCheck::Check(std::move(kept));
      EXPECT_TRUE(v.matches) << v.problem;
      EXPECT_EQ(v.score, recorded.bestScore);
    }
  }
}

// Pauses: the window loses the focus twice in a run (the game pauses; the autoplay player
// resumes from the pause menu), and Escape pauses it again later; the replay pauses and resumes
// at the same frames.
TEST_F(ReplayRunTest, ARunPausedAndResumedPlaysBackThePausesToo) {
  AppOptions rec;
  rec.headless = true;
  rec.autoplay = "good";
  rec.seed = 6;
  rec.minutes = 4;
  rec.dataDir = (dir / "data").string();
  rec.tracePath = (dir / "recorded.jsonl").string();
  rec.recordPath = (dir / "run.replay").string();
  ReplayCheck::ResetProcess();
  HeadlessRunner runner(rec);
  runner.Begin();
  for (int frame = 0; runner.StepFrame(); ++frame) {
    if (frame == 60 * 70 || frame == 60 * 150) runner.router()->FocusLost();
    if (frame == 60 * 75 || frame == 60 * 155) runner.router()->KeyPressed(engine::Key::Escape);
  }
  const RunSummary recorded = runner.Finish();
  EXPECT_EQ(recorded.frames, 60u * 240) << recorded.ToText();
  const std::string trace = Slurp(dir / "recorded.jsonl");
  size_t pauses = 0;
  for (size_t at = trace.find("\"ev\":\"pause\""); at != std::string::npos;
       at = trace.find("\"ev\":\"pause\"", at + 1))
    ++pauses;
  EXPECT_GE(pauses, 2u) << "the focus losses did not pause the run";

  AppOptions play;
  play.headless = true;
  play.replayPath = rec.recordPath;
  play.tracePath = (dir / "replayed.jsonl").string();
  const RunSummary replayed = Run(play);
  EXPECT_EQ(Comparable(replayed), Comparable(recorded));
  EXPECT_TRUE(trace == Slurp(dir / "replayed.jsonl")) << "the traces differ";
}

// What a cheat would try: claim another score, or move one input. Both are found.
TEST_F(ReplayRunTest, AnEditedReplayIsFoundOut) {
  AppOptions rec;
  rec.headless = true;
  rec.autoplay = "sloppy";
  rec.seed = 9;
  rec.runs = 1;
  rec.dataDir = (dir / "data").string();
  rec.recordPath = (dir / "run.replay").string();
  rec.tracePath = (dir / "run.jsonl").string();
  const RunSummary recorded = Run(rec);
  ASSERT_EQ(recorded.runs.size(), 1u) << recorded.ToText();
  const Replay genuine = Load(rec.recordPath);

  ReplayCheck::ResetProcess();
  const ReplayVerdict ok = ReplayCheck::Check(std::make_unique<Replay>(genuine));
  EXPECT_TRUE(ok.matches) << ok.problem;
  EXPECT_EQ(ok.score, recorded.runs[0].score);

  auto claimed = std::make_unique<Replay>(genuine);
  claimed->result.score += 1000;
  ReplayCheck::ResetProcess();
  const ReplayVerdict more = ReplayCheck::Check(std::move(claimed));
  EXPECT_FALSE(more.matches);
  EXPECT_EQ(more.problem, "it claims a score of " + std::to_string(recorded.runs[0].score + 1000) +
                              " and its re-play earns " + std::to_string(recorded.runs[0].score));

  // The release of a tap that cleaned a trash, moved 40 frames later: the tap becomes a hold,
  // the trash goes by, and the run plays differently. The trace says which frame it was.
  std::ifstream trace(dir / "run.jsonl");
  std::string line;
  uint64_t hitFrame = 0;
  while (std::getline(trace, line)) {
    const auto j = nlohmann::json::parse(line);
    if (j["ev"] == "hit" && j["kind"] == "TRASH" && j["frame"].get<uint64_t>() > 3000) {
      hitFrame = j["frame"].get<uint64_t>();
      break;
    }
  }
  ASSERT_GT(hitFrame, 0u);
  auto moved = std::make_unique<Replay>(genuine);
  // World frame n (from 1) plays the replay's frame n - 1, whose events came before it.
  const size_t frame = hitFrame - 1;
  Replay::Frame& at = moved->frames[frame];
  ASSERT_EQ(at.eventCount, 1u);
  const Replay::Event up = moved->events[at.firstEvent];
  ASSERT_EQ(up.type, engine::RouterEvent::Type::Up);
  ASSERT_EQ(moved->frames[frame + 40].eventCount, 0u);
  // Frames hold their events as ranges: the release moves to the end of the list.
  at.eventCount = 0;
  moved->frames[frame + 40].firstEvent = static_cast<uint32_t>(moved->events.size());
  moved->frames[frame + 40].eventCount = 1;
  moved->events.push_back(up);
  ReplayCheck::ResetProcess();
  const ReplayVerdict edited = ReplayCheck::Check(std::move(moved));
  EXPECT_FALSE(edited.matches) << "a moved input changed nothing";
  EXPECT_NE(edited.problem, "");
}

}  // namespace
