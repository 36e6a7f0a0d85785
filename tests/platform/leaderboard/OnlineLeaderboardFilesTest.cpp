// The two files the shared-leaderboard client keeps beside the progress: the player and the
// queue of scores waiting to be sent. Network behaviour is tested against the real service in
// server/tests/ClientTest.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/SafeFile.h"
#include "platform/leaderboard/BoardRules.h"
#include "platform/leaderboard/OnlineLeaderboard.h"
#include "platform/leaderboard/PlayerIdentity.h"
#include "platform/leaderboard/SubmissionQueue.h"
#include "platform/settings/OtherUser.h"
#include "platform/settings/ScratchFolder.h"
#include "support/EngineFixture.h"

namespace {

using platform::PlayerIdentity;
using platform::SubmissionQueue;
using settings_test::ScratchFolder;
namespace fs = std::filesystem;

class OnlineLeaderboardFilesTest : public EngineFixture {
 protected:
  void TearDown() override {
    ::chmod(folder.path().c_str(), 0700);  // whatever a test did, the folder can be removed
    EngineFixture::TearDown();
  }
  size_t LinesContaining(std::string_view fragment) const {
    size_t n = 0;
    for (const auto& line : engine::Log::Captured())
      n += line.text.find(fragment) != std::string::npos;
    return n;
  }
  // The folder's files whose names hold ".damaged-": a copy moved aside.
  std::string MovedAside() const {
    std::string found;
    for (const auto& entry : fs::directory_iterator(folder.path()))
      if (entry.path().filename().string().find(".damaged-") != std::string::npos)
        found += entry.path().filename().string() + " ";
    return found;
  }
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
    queue.WaitForSaves();  // the writer thread's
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
  queue.WaitForSaves();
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

// A run under sudo leaves the player and the queue owned by root. Both used to be called damaged
// and moved aside, and a new player was saved in the file's place: the next start, with the
// owner fixed, no longer found the token that holds the player's scores on the shared boards.
TEST_F(OnlineLeaderboardFilesTest, AnUnreadablePlayerOrQueueIsLeftInPlaceAndNeverSavedOver) {
  const auto playerFile = folder / PlayerIdentity::kFileName;
  const auto queueFile = folder / SubmissionQueue::kFileName;
  const std::string token = "3f2a9c0d5e6b7a8190a1b2c3d4e5f607";
  const std::string playerBytes = PlayerIdentity::Encode(token, "Ada");
  const std::string queueBytes = SubmissionQueue::Encode({{"5d41402abc4b2a76", "b", 12, 3}});
  ScratchFolder::Write(playerFile, playerBytes);
  ScratchFolder::Write(queueFile, queueBytes);
  // The folder stays the player's to write; only the files are not theirs to read. As root
  // (CI), who reads anything, the files keep mode 0600 and the checks run as the user nobody.
  ::chmod(folder.path().c_str(), 0777);
  const mode_t unreadable = settings_test::RunningAsRoot() ? 0600 : 0000;
  ::chmod(playerFile.c_str(), unreadable);
  ::chmod(queueFile.c_str(), unreadable);

  const std::string failed = settings_test::AsOtherUser([&]() -> std::string {
    engine::Log::ClearCaptured();
    PlayerIdentity player(playerFile);
    if (!player.savingBlocked()) return "the player's saving is not blocked";
    if (!board_rules::IsToken(player.token())) return "no token to play with this session";
    if (!player.SetName("Ada Two")) return "the name was refused";
    SubmissionQueue queue(queueFile);
    if (!queue.savingBlocked()) return "the queue's saving is not blocked";
    queue.Push({"00000000000000ff", "b", 7, 0});
    if (queue.size() != 1) return "the score does not wait in memory";
    queue.PopIf("00000000000000ff");
    if (LinesContaining("cannot be read (Permission denied); left it in place") != 2 ||
        LinesContaining("Give the file back to your user (chown) or fix its permissions") != 2)
      return "expected a line for each file saying it is left in place and what to fix";
    if (engine::Log::Captured().size() != 2)
      return "more than one line per file, the last: " + engine::Log::Captured().back().text;
    if (LinesContaining("damaged") != 0) return "an unreadable file was called damaged";
    if (const std::string moved = MovedAside(); !moved.empty()) return "moved aside: " + moved;
    return "";
  });
  EXPECT_EQ(failed, "");
  ::chmod(playerFile.c_str(), 0600);
  ::chmod(queueFile.c_str(), 0600);
  EXPECT_EQ(ScratchFolder::Read(playerFile), playerBytes);
  EXPECT_EQ(ScratchFolder::Read(queueFile), queueBytes);
  EXPECT_EQ(PlayerIdentity(playerFile).token(), token) << "readable again: the same player";
}

// A damaged file that could not be moved aside is the only copy of what it held, yet the new
// player's first save used to replace it (and each queued score the queue's). The move is made
// to fail by a name so long that the damaged copy's ("<name>.damaged-YYYYMMDD-HHMMSS", 24
// bytes more) passes the file system's limit on a name while the temporary's
// ("<name>.tmp-<pid>-<n>-XXXXXX", at most 23 more for a 7-digit pid and n below 1000) fits:
// writing over the file would still succeed.
TEST_F(OnlineLeaderboardFilesTest, ADamagedPlayerOrQueueThatCannotBeMovedAsideIsNotOverwritten) {
  const long nameMax = ::pathconf(folder.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(nameMax, 40);
  const auto longName = [&](char fill) {
    return folder / std::string(static_cast<size_t>(nameMax - 23), fill);
  };
  const auto playerFile = longName('p');
  const auto queueFile = longName('q');
  std::string playerBytes = PlayerIdentity::Encode("3f2a9c0d5e6b7a8190a1b2c3d4e5f607", "Ada");
  playerBytes[30] = 'x';  // inside the token: the checksum no longer matches
  const std::string queueBytes =
      "beatsweep-queue 1\nsubmit 5d41402abc4b2a76 b 12\nend 1 00000000\n";
  ScratchFolder::Write(playerFile, playerBytes);
  ScratchFolder::Write(queueFile, queueBytes);
  engine::Log::ClearCaptured();

  PlayerIdentity player(playerFile);
  EXPECT_TRUE(player.savingBlocked());
  EXPECT_TRUE(board_rules::IsToken(player.token()));
  EXPECT_TRUE(player.SetName("Ada Two"));
  SubmissionQueue queue(queueFile);
  EXPECT_TRUE(queue.savingBlocked());
  queue.Push({"00000000000000ff", "b", 7, 0});
  EXPECT_EQ(queue.size(), 1u);

  EXPECT_EQ(ScratchFolder::Read(playerFile), playerBytes);
  EXPECT_EQ(ScratchFolder::Read(queueFile), queueBytes);
  EXPECT_EQ(MovedAside(), "");
  EXPECT_EQ(LinesContaining("could not be moved aside (File name too long)"), 2u);
  EXPECT_EQ(LinesContaining("Move the file away by hand"), 2u);
  EXPECT_EQ(engine::Log::Captured().size(), 2u) << "one line for each file";
}

TEST_F(OnlineLeaderboardFilesTest, ServiceAddresses) {
  using platform::OnlineLeaderboard;
  for (const char* good : {"http://127.0.0.1:8080", "https://scores.example.org/beatsweep"})
    EXPECT_EQ(OnlineLeaderboard::UrlProblem(good), "") << good;
  for (const char* bad : {"", "127.0.0.1:8080", "ftp://x", "http://", "http://a b", "http:///x"})
    EXPECT_NE(OnlineLeaderboard::UrlProblem(bad), "") << bad;
}

// The disk, as the safe writer sees it: full while `full`, and syncs held while `hold`, noting
// which thread asked.
class TestDisk : public platform::safe_file::FileCalls {
 public:
  TestDisk() { previous_ = platform::safe_file::UseFileCalls(this); }
  ~TestDisk() override { platform::safe_file::UseFileCalls(previous_); }
  ssize_t Write(int fd, const void* bytes, std::size_t size) override {
    if (full) {
      errno = ENOSPC;
      return -1;
    }
    return FileCalls::Write(fd, bytes, size);
  }
  int Sync(int fd, const fs::path& what) override {
    std::unique_lock<std::mutex> lock(mutex);
    ++syncs;
    if (std::this_thread::get_id() == mainThread)
      ++syncsOnMain;  // never held there: a save on the main thread fails the test, not hangs
    else
      released.wait(lock, [this] { return !hold; });
    return FileCalls::Sync(fd, what);
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      hold = false;
    }
    released.notify_all();
  }

  bool full = false;
  bool hold = false;
  int syncs = 0;
  int syncsOnMain = 0;
  std::mutex mutex;
  std::condition_variable released;
  const std::thread::id mainThread = std::this_thread::get_id();

 private:
  platform::safe_file::FileCalls* previous_ = nullptr;
};

// Each accepted score pops the queue and saves it: two syncs that must not stall a frame.
// With the disk stuck in a sync the main thread still pushes and pops; the writer skips the
// texts a newer one replaced, and the last one is what lands.
TEST_F(OnlineLeaderboardFilesTest, TheQueueIsSavedOffTheMainThreadAndTheLastTextLands) {
  const auto file = folder / SubmissionQueue::kFileName;
  TestDisk disk;
  disk.hold = true;
  {
    SubmissionQueue queue(file);
    for (int i = 0; i < 50; ++i)
      queue.Push({SubmissionQueue::NewId(), "b", i, 1});  // returns with the disk stuck
    while (queue.size() > 1) queue.PopIf(queue.front().id);
    disk.Release();
    queue.WaitForSaves();
    EXPECT_EQ(ScratchFolder::Read(file), SubmissionQueue::Encode(queue.entries()));
  }
  EXPECT_EQ(disk.syncsOnMain, 0);
  EXPECT_LT(disk.syncs, 2 * 10) << "99 saves handed over, a few written";
  EXPECT_EQ(SubmissionQueue(file).front().score, 49);
}

// A full disk at the first start: the new player stays who they are for the whole session
// (never replaced by another new one), and once the disk has room the next save keeps them for
// the next start too. One error line for however many tries fail.
TEST_F(OnlineLeaderboardFilesTest, APlayerTheDiskRefusedIsKeptAndSavedOnceItCanBe) {
  const auto file = folder / PlayerIdentity::kFileName;
  TestDisk disk;
  disk.full = true;
  PlayerIdentity player(file);
  const std::string token = player.token();
  EXPECT_TRUE(player.unsaved());
  player.RetrySave();
  player.RetrySave();
  EXPECT_EQ(player.token(), token);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(LinesContaining("Player file not saved"), 1u);

  disk.full = false;
  player.RetrySave();
  EXPECT_FALSE(player.unsaved());
  EXPECT_EQ(PlayerIdentity(file).token(), token) << "the next start is the same player";
}

}  // namespace
