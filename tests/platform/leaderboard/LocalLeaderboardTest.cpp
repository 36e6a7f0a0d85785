/*
 * Exercises the leaderboard a player keeps on their own machine, through its public calls, the
 * exact bytes of its file and the log. Scores go in through SubmitScore and come back through
 * Entries, Describe or RequestTop; opening a second board on the same path stands in for
 * restarting the game. Notices and answers to requests arrive through the frame pump, so those
 * tests register the board with the world, step time forward and unregister it before it is
 * destroyed. A fixed clock keeps timestamps, and with them file contents, predictable.
 */
#include "platform/leaderboard/LocalLeaderboard.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ChecksummedLines.h"
#include "platform/settings/ScratchFolder.h"
#include "support/EngineFixture.h"

namespace {

using platform::LocalLeaderboard;
using settings_test::ScratchFolder;

std::string FixedClock() {
  return "20240501T101500Z";
}

class LocalLeaderboardTest : public EngineFixture {
 protected:
  ScratchFolder folder;
  std::filesystem::path File() const { return folder / LocalLeaderboard::kFileName; }

  // Calling this again in one test gives a new board on the same file, so whatever it shows beyond
  // new scores was read from disk. The clock is set after construction, before any score is
  // stamped.
  std::unique_ptr<LocalLeaderboard> Open() {
    auto board = std::make_unique<LocalLeaderboard>(File(), "Ada");
    board->clock = &FixedClock;
    return board;
  }
  static std::vector<int> Scores(const LocalLeaderboard& b, const char* id) {
    std::vector<int> out;
    for (const auto& e : b.Entries(id)) out.push_back(e.score);
    return out;
  }
};

TEST_F(LocalLeaderboardTest, TheNoticeComesThroughTheFramePumpAMomentAfterEachInitialise) {
  LocalLeaderboard board;
  world().AddPump(&board);
  int notices = 0;
  board.AddInitialisedListener([&] { ++notices; });

  board.Initialise({});
  EXPECT_EQ(notices, 0);  // never inside the call
  // Stops 0.05 s short of the delay; the 0.1 s step further down then crosses it by 0.05 s, so the
  // pair brackets the moment of the notice.
  StepSeconds(LocalLeaderboard::kNoticeDelay - 0.05);
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(board.initialised());
  StepSeconds(0.1);
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(board.initialised());

  board.Initialise({});  // a later scene's score asks again and is answered again
  StepSeconds(LocalLeaderboard::kNoticeDelay + 0.05);
  EXPECT_EQ(notices, 2);
  world().RemovePump(&board);
}

TEST_F(LocalLeaderboardTest, AListenerMayRemoveItselfAndOnesAddedDuringANoticeWaitForTheNext) {
  LocalLeaderboard board;
  world().AddPump(&board);
  std::vector<std::string> calls;
  // Declared before the listener because the lambda captures it by reference: the id is known only
  // once AddInitialisedListener returns, well before the notice runs the lambda.
  int selfId = 0;
  selfId = board.AddInitialisedListener([&] {
    calls.push_back("self");
    board.RemoveInitialisedListener(selfId);
    board.AddInitialisedListener([&] { calls.push_back("late"); });
  });
  board.AddInitialisedListener([&] { calls.push_back("other"); });

  board.Initialise({});
  StepSeconds(0.3);
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "other"}));
  board.Initialise({});
  StepSeconds(0.3);
  // The second notice reaches "other" and then "late", in the order they were added; "self" has
  // gone, which leaves two listeners.
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "other", "other", "late"}));
  EXPECT_EQ(board.initialisedListenerCount(), 2u);
  world().RemovePump(&board);
}

TEST_F(LocalLeaderboardTest, EachBoardKeepsItsBestTenHighestFirstAndSurvivesARestart) {
  {
    auto board = Open();
    // Twelve scores for ten places. The first ten fill the board with 50 lowest, 1000 then pushes
    // 50 out, and 10 is too low to enter.
    for (int s : {300, 100, 500, 200, 400, 600, 50, 700, 800, 900, 1000, 10}) {
      board->SubmitScore(s, "highscores");
    }
    board->SubmitScore(77, "other.board");
    EXPECT_EQ(Scores(*board, "highscores"),
              (std::vector<int>{1000, 900, 800, 700, 600, 500, 400, 300, 200, 100}));
  }
  auto reopened = Open();
  EXPECT_EQ(Scores(*reopened, "highscores"),
            (std::vector<int>{1000, 900, 800, 700, 600, 500, 400, 300, 200, 100}));
  EXPECT_EQ(Scores(*reopened, "other.board"), std::vector<int>{77});
  EXPECT_EQ(reopened->Entries("highscores")[0].player, "Ada");
  for (const auto& e : std::filesystem::directory_iterator(File().parent_path()))
    EXPECT_FALSE(e.path().filename().string().starts_with("leaderboard.dat.tmp")) << e.path();
}

TEST_F(LocalLeaderboardTest, AnEqualScoreRanksBelowTheOneAlreadyThere) {
  auto board = Open();
  board->SubmitScore(500, "b");
  // A later time is the only thing that tells the two equal scores apart, so the order of the
  // timestamps shows which one ranks first.
  board->clock = [] { return std::string("20240602T000000Z"); };
  board->SubmitScore(500, "b");
  ASSERT_EQ(board->Entries("b").size(), 2u);
  EXPECT_EQ(board->Entries("b")[0].when, "20240501T101500Z");
  EXPECT_EQ(board->Entries("b")[1].when, "20240602T000000Z");
}

TEST_F(LocalLeaderboardTest, TheFileIsPlainLinesWithACountedChecksummedEnd) {
  auto board = Open();
  board->SubmitScore(1200, "highscores");
  board->SubmitScore(840, "highscores");
  const std::string body =
      "beatsweep-leaderboard 1\n"
      "highscores 1200 20240501T101500Z Ada\n"
      "highscores 840 20240501T101500Z Ada\n";
  // Eight hex digits and the terminating zero.
  char crc[9];
  // The checksum covers the header and the score lines with their newlines, but not the end line
  // that carries it. The count in that line leaves out the header: two scores give "end 2".
  std::snprintf(crc, sizeof crc, "%08x",
                static_cast<unsigned>(platform::checksummed_lines::Crc32(body)));
  EXPECT_EQ(ScratchFolder::Read(File()), body + "end 2 " + crc + "\n");
  EXPECT_EQ(board->Describe("highscores"),
            "Leaderboard \"highscores\", best first:\n"
            "  1.       1200  2024-05-01 10:15 UTC  Ada\n"
            "  2.        840  2024-05-01 10:15 UTC  Ada\n");
  EXPECT_EQ(board->Describe("nobody"), "Leaderboard \"nobody\": no scores yet.\n");
}

TEST_F(LocalLeaderboardTest, ADamagedFileIsMovedAsideReportedAndTheBoardStartsAgain) {
  const std::string damaged = "beatsweep-leaderboard 1\nhighscores 99999 20240501T101500Z Ada\n";
  ScratchFolder::Write(File(), damaged);  // cut off before its end line
  auto board = Open();
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "is damaged"));
  EXPECT_TRUE(board->Entries("highscores").empty());
  ASSERT_FALSE(board->movedAsidePath().empty());
  EXPECT_EQ(ScratchFolder::Read(board->movedAsidePath()), damaged);

  board->SubmitScore(10, "highscores");
  // The first board is still open here, so the score has to be on disk by the time SubmitScore
  // returns.
  EXPECT_EQ(Scores(*Open(), "highscores"), std::vector<int>{10});
}

TEST_F(LocalLeaderboardTest, AScoreForAnUnusableBoardIdOrBelowZeroIsRefusedWithAnError) {
  auto board = Open();
  for (const char* id : {"", "has space", "tab\there"}) {
    // Clears the previous id's error, so each id has to log its own.
    engine::Log::ClearCaptured();
    board->SubmitScore(10, id);
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "leaderboardId")) << id;
  }
  board->SubmitScore(-1, "highscores");
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "scores start at 0"));
  EXPECT_FALSE(std::filesystem::exists(File()));
}

// The board counts its players, not its runs: Ada's three runs are one player, Bob's run on
// the same machine a second; every run still has its line.
TEST_F(LocalLeaderboardTest, TheTopAnswerCountsPlayersNotRuns) {
  // The answer is not ready when RequestTop returns; the callback fills it in while the frames are
  // stepped.
  auto ask = [&](LocalLeaderboard& b) {
    platform::LeaderboardClient::BoardAnswer got;
    world().AddPump(&b);
    b.RequestTop("board", 10, [&](const platform::LeaderboardClient::BoardAnswer& a) { got = a; });
    StepSeconds(1.0);
    world().RemovePump(&b);
    return got;
  };
  {
    auto ada = Open();
    for (int score : {300, 100, 200}) ada->SubmitScore(score, "board");
    const auto answer = ask(*ada);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.size, 1);
    EXPECT_EQ(answer.lines.size(), 3u);
  }
  auto bob = std::make_unique<LocalLeaderboard>(File(), "Bob");
  bob->clock = &FixedClock;
  bob->SubmitScore(250, "board");
  const auto answer = ask(*bob);
  EXPECT_EQ(answer.size, 2);
  EXPECT_EQ(answer.lines.size(), 4u);
}

// The name comes from $USER or --player-name, which can be anything: the board keeps at most
// 32 bytes of it, cut between characters, with control characters and bytes that are not
// UTF-8 as '_'.
TEST_F(LocalLeaderboardTest, ThePlayersNameIsCappedAndCleanedWhereItEnters) {
  struct Case {
    std::string name;
    std::string kept;
  };
  // In the second case 31 letters and a two-byte character make 33 bytes, so the whole character
  // is dropped and 31 remain. In the last, the two stray bytes become one '_' each.
  const Case cases[] = {
      {std::string(120000, 'a'), std::string(32, 'a')},
      {std::string(31, 'a') + "\xC3\xA9", std::string(31, 'a')},  // no half of the e-acute
      {"J\xC3\xA9r\xC3\xB4me", "J\xC3\xA9r\xC3\xB4me"},
      {"Ada\nLovelace\x1b", "Ada_Lovelace_"},
      {"Ad\xFF\xC3", "Ad__"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    std::filesystem::remove(File());
    {
      LocalLeaderboard board(File(), c.name);
      board.clock = &FixedClock;
      // Nine runs stay under the limit of ten, so a missing entry means the file was not read back
      // whole, not that a score was pushed out.
      for (int run = 0; run < 9; ++run) board.SubmitScore(100 + run, "b");
    }
    // Opened under another name, so the name checked below comes from the file and not from this
    // board's own player.
    LocalLeaderboard again(File(), "Ada");
    ASSERT_EQ(again.Entries("b").size(), 9u) << "the board read back whole";
    EXPECT_EQ(again.Entries("b")[0].player, c.kept);
  }
  // From the environment too, when no name is given.
  const char* user = std::getenv("USER");
  // Copied before setenv, which may change or free the text getenv pointed to. Afterwards the
  // pointer serves only to tell a variable that was unset from one to restore.
  const std::string saved = user ? user : "";
  ::setenv("USER", std::string(120000, 'u').c_str(), 1);
  std::filesystem::remove(File());
  {
    LocalLeaderboard board(File());
    board.SubmitScore(5, "b");
  }
  if (user)
    ::setenv("USER", saved.c_str(), 1);
  else
    ::unsetenv("USER");
  // With the name cut to 32 bytes the file takes about 93: 24 for the header, 54 for the score
  // line and 15 for the end line. An uncut name would need over 120000.
  EXPECT_LT(std::filesystem::file_size(File()), 200u);
}

}  // namespace
