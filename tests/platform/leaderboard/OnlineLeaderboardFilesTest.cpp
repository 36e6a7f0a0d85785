// The two files the shared-leaderboard client keeps beside the progress: the player and the
// queue of scores waiting to be sent. Network behaviour is tested against the real service in
// server/tests/ClientTest.cpp.
#include <string>

#include "platform/leaderboard/BoardRules.h"
#include "platform/leaderboard/OnlineLeaderboard.h"
#include "platform/leaderboard/PlayerIdentity.h"
#include "platform/leaderboard/SubmissionQueue.h"
#include "platform/settings/ScratchFolder.h"
#include "support/EngineFixture.h"

namespace {

using platform::PlayerIdentity;
using platform::SubmissionQueue;
using settings_test::ScratchFolder;

class OnlineLeaderboardFilesTest : public EngineFixture {
 protected:
  ScratchFolder folder;
};

TEST_F(OnlineLeaderboardFilesTest, ThePlayerFileHasItsExactBytes) {
  EXPECT_EQ(PlayerIdentity::Encode("3f2a9c0d5e6b7a8190a1b2c3d4e5f607", "Player 3f2a"),
            "beatsweep-player 1\n"
            "token 3f2a9c0d5e6b7a8190a1b2c3d4e5f607\n"
            "name Player 3f2a\n"
            "end 2 53be6dba\n");
}

TEST_F(OnlineLeaderboardFilesTest, ANewPlayerIsMadeOnceAndKeptWithTheirName) {
  const auto file = folder / PlayerIdentity::kFileName;
  std::string token;
  {
    PlayerIdentity first(file);
    token = first.token();
    EXPECT_TRUE(board_rules::IsToken(token));
    EXPECT_EQ(first.name(), "Player " + token.substr(0, 4));
    EXPECT_TRUE(first.SetName("Ada 2"));
  }
  PlayerIdentity again(file);
  EXPECT_EQ(again.token(), token);
  EXPECT_EQ(again.name(), "Ada 2");
  EXPECT_EQ(ScratchFolder::Read(file), PlayerIdentity::Encode(token, "Ada 2"));
  EXPECT_NE(PlayerIdentity(folder / "other.dat").token(), token);  // 128 fresh bits each
}

TEST_F(OnlineLeaderboardFilesTest, ABadNameIsOneErrorLineAndChangesNothing) {
  PlayerIdentity player(folder / PlayerIdentity::kFileName);
  const std::string before = player.name();
  for (const char* bad : {"Al", "Seventeen letters", "Ada\n", "Ada;DROP", "J\xC3\xA9r", " Ada"}) {
    engine::Log::ClearCaptured();
    EXPECT_FALSE(player.SetName(bad)) << bad;
    EXPECT_EQ(engine::Log::Captured().size(), 1u) << bad;
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "--player-name")) << bad;
    EXPECT_EQ(player.name(), before);
  }
}

TEST_F(OnlineLeaderboardFilesTest, ADamagedPlayerFileIsMovedAsideAndANewPlayerStarts) {
  const auto file = folder / PlayerIdentity::kFileName;
  std::string bytes = PlayerIdentity::Encode("3f2a9c0d5e6b7a8190a1b2c3d4e5f607", "Ada");
  bytes[30] = 'x';  // inside the token: the checksum no longer matches
  ScratchFolder::Write(file, bytes);
  PlayerIdentity player(file);
  EXPECT_NE(player.token(), "3f2a9c0d5e6b7a8190a1b2c3d4e5f607");
  EXPECT_TRUE(LogContains("is damaged"));
  EXPECT_TRUE(LogContains(".damaged-"));
  EXPECT_EQ(ScratchFolder::Read(file), PlayerIdentity::Encode(player.token(), player.name()));
}

TEST_F(OnlineLeaderboardFilesTest, TheQueueFileHasItsExactBytesAndReadsBackInOrder) {
  const auto file = folder / SubmissionQueue::kFileName;
  {
    SubmissionQueue queue(file);
    EXPECT_EQ(ScratchFolder::Read(file), "");  // nothing written until something waits
    queue.Push({"5d41402abc4b2a76", "beatsweep.highscores", 1200, 95});
    EXPECT_EQ(ScratchFolder::Read(file),
              "beatsweep-queue 1\n"
              "submit 5d41402abc4b2a76 beatsweep.highscores 1200 95\n"
              "end 1 f17fae3c\n");
    queue.Push({"00000000000000ff", "b", 7, 0});
  }
  SubmissionQueue queue(file);
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue.front().score, 1200);
  queue.PopIf("00000000000000ff");  // not the oldest: stays
  EXPECT_EQ(queue.size(), 2u);
  queue.PopIf("5d41402abc4b2a76");
  queue.PopIf("00000000000000ff");
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(ScratchFolder::Read(file), "beatsweep-queue 1\nend 0 f9d66920\n");
}

TEST_F(OnlineLeaderboardFilesTest, ADamagedQueueIsSetAsideWithOneWarning) {
  const std::string good = SubmissionQueue::Encode({{"5d41402abc4b2a76", "b", 12, 3}});
  struct Case {
    std::string bytes;
    const char* why;
  };
  const Case cases[] = {
      {good.substr(0, good.size() - 4), "cut off"},
      {"beatsweep-queue 2\nend 0 00000000\n", "first line"},
      {"beatsweep-queue 1\nsubmit 5d41402abc4b2a76 b 12\nend 1 00000000\n", "line 2"},
      {"beatsweep-queue 1\nsubmit 5d41402abc4b2a76 b -12 3\nend 1 00000000\n", "line 2"},
      {std::string(good).replace(good.find("12"), 2, "13"), "checksum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    engine::Log::ClearCaptured();
    const auto file = folder / "q.dat";
    ScratchFolder::Write(file, c.bytes);
    SubmissionQueue queue(file);
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, c.why));
    EXPECT_EQ(engine::Log::Captured().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(file));  // moved aside, not overwritten
  }
}

TEST_F(OnlineLeaderboardFilesTest, ServiceAddresses) {
  using platform::OnlineLeaderboard;
  for (const char* good : {"http://127.0.0.1:8080", "https://scores.example.org/beatsweep"})
    EXPECT_EQ(OnlineLeaderboard::UrlProblem(good), "") << good;
  for (const char* bad : {"", "127.0.0.1:8080", "ftp://x", "http://", "http://a b", "http:///x"})
    EXPECT_NE(OnlineLeaderboard::UrlProblem(bad), "") << bad;
}

}  // namespace
