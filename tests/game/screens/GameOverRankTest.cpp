// The rank line of the game-over screen, in the real game scene with a scripted leaderboard:
// what it writes for each answer, that it asks after the new best went in, and that a run left
// before the answer never hears it.
#include <string>
#include <vector>

#include "ScreensFixture.h"
#include "ScriptedLeaderboard.h"
#include "game/screens/GameOverRank.h"
#include "platform/GameConfig.h"
#include "platform/leaderboard/LeaderboardService.h"

namespace {

using Kind = ScriptedLeaderboard::Kind;
using BoardAnswer = platform::LeaderboardClient::BoardAnswer;

class GameOverRankTest : public ScreensFixture {
 protected:
  void SetUp() override {
    ScreensFixture::SetUp();
    platform::LeaderboardService::SetClient(&board);
  }
  void TearDown() override {
    ScreensFixture::TearDown();  // the screen's last cancel reaches `board`
    platform::LeaderboardService::Reset();
  }
  // A run with `runScore` lost and declined: the game-over screen is up.
  void EndRunWith(int runScore) {
    StartRun();
    score()->currentScore = runScore;
    Lose();
    Run(ContinueScreen::kOfferDelay);
    Press("NoThanksButton");
    ASSERT_TRUE(over()->gameOverShown());
  }
  ScriptedLeaderboard board;
};

struct AnswerCase {
  const char* name;
  int storedBest;  // before the run
  int runScore;
  BoardAnswer answer;
  const char* line;
};
class GameOverRankAnswerTest : public GameOverRankTest,
                               public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(GameOverRankAnswerTest, WritesTheAnswerOnThePanel) {
  const AnswerCase& c = GetParam();
  settings().SetInt("MaxScore", c.storedBest);
  EndRunWith(c.runScore);
  ASSERT_TRUE(Shown(GameOverRank::kRankText)) << "the line is on the game-over panel";
  EXPECT_EQ(TextOf(GameOverRank::kRankText), GameOverRank::kChecking);

  ASSERT_EQ(board.asked.size(), 1u);
  const ScriptedLeaderboard::Asked& asked = board.asked[0];
  EXPECT_EQ(asked.kind, Kind::AroundMe);
  EXPECT_EQ(asked.board, platform::GameConfig::Current().leaderboardId);
  EXPECT_EQ(asked.count, 0) << "the player's own line only";
  const bool newBest = c.runScore > c.storedBest;
  ASSERT_EQ(board.submitted.size(), newBest ? 1u : 0u);
  // A local board answers from what it holds when asked: asking before the new best went in
  // would show the previous best's rank.
  EXPECT_EQ(asked.submittedBefore, board.submitted.size()) << "asked after the score submitted";

  Tick(3);
  EXPECT_EQ(TextOf(GameOverRank::kRankText), GameOverRank::kChecking) << "no answer yet";
  ASSERT_TRUE(board.AnswerNext(Kind::AroundMe, c.answer));
  EXPECT_EQ(TextOf(GameOverRank::kRankText), c.line);
  Tick();
  EXPECT_EQ(board.asked.size(), 1u) << "one question per game over";
}

using Line = platform::LeaderboardClient::BoardLine;
INSTANTIATE_TEST_SUITE_P(
    Answers, GameOverRankAnswerTest,
    ::testing::Values(AnswerCase{"Ranked", 0, 900,
                                 ScriptedLeaderboard::Lines(340, {{12, "Ada", 900, true, {}}}),
                                 "RANK #12 OF 340"},
                      // The board's count lagging behind the rank never reads "#341 OF 340".
                      AnswerCase{"CountBehindRank", 0, 900,
                                 ScriptedLeaderboard::Lines(340, {{341, "Ada", 900, true, {}}}),
                                 "RANK #341 OF 341"},
                      AnswerCase{"NoScoreOnTheBoard", 0, 900, ScriptedLeaderboard::Lines(0, {}),
                                 GameOverRank::kNotRanked},
                      // A line that is somebody else's is not the player's rank.
                      AnswerCase{"OnlyOthersLines", 0, 900,
                                 ScriptedLeaderboard::Lines(5, {{1, "Bob", 2000, false, {}}}),
                                 GameOverRank::kNotRanked},
                      AnswerCase{"OfflineWithANewBest", 0, 900,
                                 ScriptedLeaderboard::Failed("the leaderboard cannot be reached"),
                                 GameOverRank::kOfflineQueued},
                      // Nothing of this run waits to be sent, so the line does not promise it.
                      AnswerCase{"OfflineBelowTheBest", 5000, 900,
                                 ScriptedLeaderboard::Failed("the leaderboard cannot be reached"),
                                 GameOverRank::kOffline},
                      // A run of 0 points is not the player's rank, even with a best on the board.
                      AnswerCase{"NothingScoredWithABestOnTheBoard", 500, 0,
                                 ScriptedLeaderboard::Lines(1, {{1, "Ada", 500, true, {}}}),
                                 GameOverRank::kNoPoints},
                      AnswerCase{"OfflineWithNothingScored", 0, 0,
                                 ScriptedLeaderboard::Failed("the leaderboard cannot be reached"),
                                 GameOverRank::kOffline}),
    CaseName{});

TEST_F(GameOverRankTest, AnAnswerAfterARestartIsNeverDeliveredAndTheNextRunAsksAfresh) {
  for (const char* leave : {GameOver::kRestart, GameOver::kMainMenu}) {
    SCOPED_TRACE(leave);
    board.asked.clear();
    board.delivered = 0;
    EndRunWith(700);
    ASSERT_EQ(board.Count(Kind::AroundMe), 1u);
    Run(GameOver::kButtonDelay);
    Press(leave);
    Run(1.0);  // the old scene is gone
    ASSERT_TRUE(board.AnswerNext(Kind::AroundMe,
                                 ScriptedLeaderboard::Lines(2, {{1, "Ada", 700, true, {}}})));
    EXPECT_EQ(board.delivered, 0) << "the screen that asked cancelled when it went";
    if (world().sceneName() == scenes::kMainMenuScene) continue;

    // The next run's screen starts blank and asks at its own game over.
    EXPECT_EQ(TextOf(GameOverRank::kRankText), "");
    EndRunWith(800);
    ASSERT_EQ(board.Count(Kind::AroundMe), 2u);
    ASSERT_TRUE(board.AnswerNext(Kind::AroundMe,
                                 ScriptedLeaderboard::Lines(2, {{1, "Ada", 800, true, {}}})));
    EXPECT_EQ(board.delivered, 1);
    EXPECT_EQ(TextOf(GameOverRank::kRankText), "RANK #1 OF 2");
    Run(GameOver::kButtonDelay);
    Press(GameOver::kMainMenu);
    Run(1.0);
  }
}

}  // namespace
