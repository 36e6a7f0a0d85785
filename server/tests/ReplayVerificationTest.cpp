// The board ranks only what a re-play of the run earns: submissions carry their replay, the
// service re-plays it with the game's own simulation in its worker processes, and refuses what
// differs, what is too large, too long or malformed, and a flood, changing nothing. Against
// SQLite and a real redis-server, as the other service tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "PlayerId.h"
#include "ReplayVerifier.h"
#include "ServerFixture.h"
#include "TempRoot.h"
#include "app/run/Replay.h"
#include "platform/leaderboard/BestRun.h"

namespace {

namespace fs = std::filesystem;
using lbserver::BoardService;
using lbserver::ReplayVerifier;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replays recorded once for the whole program by the built game, in a folder of its own.
struct Recorded {
  fs::path folder;
  std::string lost;       // sloppy, seed 9: one run lost, a new best
  std::string long_;      // perfect, seed 3: 20 minutes, no run ends (it claims 0)
  int64_t lostScore = 0;  // the best score the game's own summary reports for `lost`
  ~Recorded() {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

const Recorded& Replays() {
  static const Recorded r = [] {
    Recorded out;
    std::string pattern = lbtest::TempRoot() + "/beatsweep-replays-XXXXXX";
    out.folder = ::mkdtemp(pattern.data());
    const auto record = [&](const std::string& args, const char* file) {
      const fs::path path = out.folder / file;
      const std::string cmd = std::string(BEATSWEEP_EXE) + " --headless --json " + args +
                              " --data-dir " + path.string() + ".data --record " + path.string() +
                              " >" + path.string() + ".json 2>/dev/null";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
      return Slurp(path);
    };
    out.lost = record("--autoplay sloppy --seed 9 --runs 1", "lost.replay");
    out.lostScore =
        nlohmann::json::parse(Slurp(out.folder / "lost.replay.json"))["bestScore"].get<int64_t>();
    out.long_ = record("--autoplay perfect --seed 3 --minutes 20", "long.replay");
    return out;
  }();
  return r;
}

// The recorded replay as player `who` would have recorded it, signed in on the shared board
// (the recordings above were made on a board kept on the device: they name no player).
std::string PlayedBy(const std::string& bytes, int who) {
  Replay r;
  EXPECT_EQ(Replay::Decode(bytes, r), "");
  r.playerId = lbserver::PlayerIdOf(lbtest::Token(who));
  return r.Encode();
}

class VerifiedBoardTest : public lbtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_FALSE(Replays().lost.empty());
    ASSERT_GT(Replays().lostScore, 0);
    Start({});
  }
  void TearDown() override {
    service.reset();
    verifier.reset();
    EngineTest::TearDown();
  }
  // The service again, with a verifier of these options (the executable's workers).
  void Start(ReplayVerifier::Options o) {
    service.reset();
    verifier.reset();
    o.workerExe = BEATSWEEP_LEADERBOARD_EXE;
    verifier = std::make_unique<ReplayVerifier>(o);
    BoardService::Options options;
    options.clock = [this] { return now; };
    options.maxPerMinute = 100;
    options.verifier = verifier.get();
    service = std::make_unique<BoardService>(*store, options);
  }
  // `replay` as `who` played it, unless `asRecorded`.
  BoardService::Reply Send(int who, int64_t score, const std::string& replay, bool asBase64 = true,
                           bool asRecorded = false) {
    Create(who);
    nlohmann::json body{{"id", "s" + std::to_string(++nextId)},
                        {"name", "Player " + std::to_string(who)},
                        {"score", score},
                        {"seconds", 3600}};
    if (asBase64)
      body["replay"] = platform::BestRun::Base64(asRecorded ? replay : PlayedBy(replay, who));
    return service->Submit("beatsweep.highscores", lbtest::Bearer(who), body.dump());
  }
  std::string PlayerOf(const BoardService::Reply& r) { return Json(r)["player"]; }

  std::unique_ptr<ReplayVerifier> verifier;
};

TEST_P(VerifiedBoardTest, AGenuineRunIsRankedAtItsReplayedScoreAndItsReplayIsServed) {
  const BoardService::Reply r = Send(1, Replays().lostScore, Replays().lost);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Json(r)["best"], Replays().lostScore);
  EXPECT_EQ(Json(r)["rank"], 1);
  const BoardService::Reply watched = service->PlayerReplay("beatsweep.highscores", PlayerOf(r));
  ASSERT_EQ(watched.status, 200) << watched.body;
  EXPECT_EQ(watched.contentType, "application/octet-stream");
  EXPECT_TRUE(watched.body == PlayedBy(Replays().lost, 1))
      << "the served replay is not the one verified";

  // A lower verified score keeps the best line and its replay.
  const BoardService::Reply lower = Send(1, 0, Replays().long_);
  ASSERT_EQ(lower.status, 200) << lower.body;
  EXPECT_EQ(Json(lower)["improved"], false);
  EXPECT_TRUE(service->PlayerReplay("beatsweep.highscores", PlayerOf(r)).body ==
              PlayedBy(Replays().lost, 1));
  EXPECT_EQ(service->PlayerReplay("beatsweep.highscores", "0123456789abcdef").status, 404);
}

TEST_P(VerifiedBoardTest, AClaimedScoreThatDiffersIsRefusedWithWhatDiffered) {
  // Under the cap for the hour it claims: only the re-play can tell.
  const BoardService::Reply r = Send(1, 5000, Replays().lost);
  EXPECT_EQ(r.status, 422);
  ASSERT_LT(Replays().lostScore, 5000);
  EXPECT_EQ(Json(r)["error"].get<std::string>(),
            "the score differs from the replay's: it claims 5000 and the re-played run earns " +
                std::to_string(Replays().lostScore));
  EXPECT_EQ(store->Size("beatsweep.highscores"), 0);

  // A genuine replay sent to another board than the one it was played for.
  nlohmann::json body{{"id", "elsewhere"},
                      {"name", "Ada"},
                      {"score", Replays().lostScore},
                      {"seconds", 3600},
                      {"replay", platform::BestRun::Base64(PlayedBy(Replays().lost, 1))}};
  Create(1);
  const BoardService::Reply other =
      service->Submit("another.board", lbtest::Bearer(1), body.dump());
  EXPECT_EQ(other.status, 422);
  EXPECT_EQ(Json(other)["error"],
            "the replay is of a run on the board \"beatsweep.highscores\", not on this one");
  EXPECT_EQ(store->Size("another.board"), 0);
}

// A replay counts only for whoever played it: one watched at .../replay and sent again under
// another token is refused, and so is one that names no player (an older build's).
TEST_P(VerifiedBoardTest, AReplayIsRankedOnlyForThePlayerWhoPlayedIt) {
  const std::string ada = PlayedBy(Replays().lost, 1);
  ASSERT_EQ(Send(1, Replays().lostScore, ada, true, true).status, 200);
  const std::string served =
      service->PlayerReplay("beatsweep.highscores", lbserver::PlayerIdOf(lbtest::Token(1))).body;
  ASSERT_TRUE(served == ada);

  const BoardService::Reply stolen = Send(2, Replays().lostScore, served, true, true);
  EXPECT_EQ(stolen.status, 403);
  EXPECT_EQ(Json(stolen)["error"].get<std::string>(),
            "the replay was played by player " + lbserver::PlayerIdOf(lbtest::Token(1)) +
                ", not by this token's player " + lbserver::PlayerIdOf(lbtest::Token(2)) +
                "; a score counts only with the player's own run");
  const BoardService::Reply nobodys = Send(3, Replays().lostScore, Replays().lost, true, true);
  EXPECT_EQ(nobodys.status, 422);
  EXPECT_NE(Json(nobodys)["error"].get<std::string>().find("does not say who played it"),
            std::string::npos)
      << nobodys.body;
  EXPECT_EQ(store->Size("beatsweep.highscores"), 1) << "only Ada's own line";
}

TEST_P(VerifiedBoardTest, TooLargeTooLongMalformedAndForeignReplaysAreRefusedAndChangeNothing) {
  std::string laterFormat = Replays().lost;
  laterFormat[4] = 3;
  std::string damaged = Replays().lost;
  damaged[40] = static_cast<char>(damaged[40] ^ 0x5a);
  struct Case {
    const char* what;
    int status;
    std::string replay;
    bool base64;
    const char* says;
  };
  const Case cases[] = {
      {"no replay", 422, "", false, "must come with its run's replay"},
      {"not base64", 400, "", true, "standard base64"},
      {"not a replay", 400, "{\"score\": 1}", true, "not a Beat Sweep replay"},
      {"a later format", 422, laterFormat, true, "format version 3"},
      {"damaged", 400, damaged, true, "damaged"},
      {"too large", 413, std::string((2u << 20) + 1, 'x'), true, "over the 2097152"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nlohmann::json body{
        {"id", "s" + std::to_string(++nextId)}, {"name", "Ada"}, {"score", 10}, {"seconds", 60}};
    if (c.base64)
      body["replay"] =
          std::string(c.what) == "not base64" ? "not*base64!" : platform::BestRun::Base64(c.replay);
    Create(2);
    const BoardService::Reply r =
        service->Submit("beatsweep.highscores", lbtest::Bearer(2), body.dump());
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_NE(Json(r)["error"].get<std::string>().find(c.says), std::string::npos) << r.body;
  }
  // A run longer than the service takes.
  ReplayVerifier::Options shortRuns;
  shortRuns.maxGameSeconds = 600;
  Start(shortRuns);
  const BoardService::Reply tooLong = Send(3, 0, Replays().long_);
  EXPECT_EQ(tooLong.status, 422);
  EXPECT_NE(Json(tooLong)["error"].get<std::string>().find("s of play, over the 600 s"),
            std::string::npos)
      << tooLong.body;
  EXPECT_EQ(store->Size("beatsweep.highscores"), 0);
}

// A flood: one worker, one place in the queue. What does not fit is answered at once with 503
// and Retry-After (never an unbounded wait), a player's second replay while the first is being
// played with 429, and a re-play past the time bound with 422; the service goes on.
TEST_P(VerifiedBoardTest, AFloodIsAnsweredAtOnceAndASlowReplayIsStopped) {
  ReplayVerifier::Options one;
  one.workers = 1;
  one.queueLimit = 1;
  Start(one);
  auto first = std::async(std::launch::async, [&] { return Send(10, 0, Replays().long_); });
  while (verifier->pending() == 0) std::this_thread::yield();
  const BoardService::Reply again = Send(10, 0, Replays().long_);
  EXPECT_EQ(again.status, 429) << again.body;
  EXPECT_GT(again.retryAfter, 0);
  std::vector<std::future<BoardService::Reply>> flood;
  for (int who = 11; who < 16; ++who)
    flood.push_back(
        std::async(std::launch::async, [&, who] { return Send(who, 0, Replays().long_); }));
  int busy = 0, verified = 0;
  for (auto& f : flood) {
    const BoardService::Reply r = f.get();
    if (r.status == 503) {
      ++busy;
      EXPECT_GT(r.retryAfter, 0);
    } else {
      EXPECT_EQ(r.status, 200) << r.body;
      ++verified;
    }
  }
  EXPECT_EQ(first.get().status, 200);
  EXPECT_GE(busy, 3) << "one worker and one waiting place cannot take five at once";
  EXPECT_LE(verified, 2);

  ReplayVerifier::Options slow;
  slow.workers = 1;
  slow.maxSecondsEach = 0.2;
  Start(slow);
  const BoardService::Reply stopped = Send(20, 0, Replays().long_);
  EXPECT_EQ(stopped.status, 422);
  EXPECT_NE(Json(stopped)["error"].get<std::string>().find("took longer than"), std::string::npos)
      << stopped.body;
  // The next worker plays the next replay.
  slow.maxSecondsEach = 5;
  Start(slow);
  EXPECT_EQ(Send(21, Replays().lostScore, Replays().lost).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Engines, VerifiedBoardTest, ::testing::Values("sqlite", "redis"),
                         [](const auto& p) { return p.param; });

}  // namespace
