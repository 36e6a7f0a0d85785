// The bytes of the files a player already has on disk, checked in under tests/platform/golden/
// as an earlier build wrote them: every reader must load them and every writer must write them
// again byte for byte, so no change to the code can cost a player their progress or their board.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>

#include "engine/Log.h"
#include "platform/leaderboard/LocalLeaderboard.h"
#include "platform/leaderboard/PlayerIdentity.h"
#include "platform/leaderboard/SubmissionQueue.h"
#include "platform/settings/FileSettingsStore.h"
#include "platform/settings/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::FileSettingsStore;
using platform::LocalLeaderboard;
using platform::PlayerIdentity;
using platform::SubmissionQueue;
using settings_test::ScratchFolder;

fs::path Golden(const char* name) {
  const char* src = std::getenv("BEATSWEEP_SOURCE_DIR");
  const fs::path dir = src ? fs::path(src) / "tests" / "platform" / "golden"
                           : fs::path(__FILE__).parent_path() / "golden";
  return dir / name;
}

// What the golden files hold, written out by hand.
const FileSettingsStore::Values kSettings{
    {"Currency", 25},      {"ItemFlags", 11},   {"MaxScore", 1200},    {"SelectedItem", 3},
    {"SkipBeatDone", 1},   {"TutorialDone", 1}, {"Min", INT_MIN},      {"Max", INT_MAX},
    {"Minus", -1},         {"Zero", 0},         {"Mode:Hard Mode", 7}, {" spaced ", 2},
    {"Musique\xC3\xA9", 4}};

const LocalLeaderboard::Boards kBoards{
    {"beatsweep.highscores",
     {{1200, "20240501T101500Z", "Ada"},
      {840, "20240430T193000Z", "Ada Lovelace"},
      {0, "20231231T235959Z", "Zo\xC3\xAB"}}},
    // A board named "end" whose player is named like an end line: still an entry.
    {"end", {{5, "20240102T030405Z", "end 1 00000000"}}},
    {"other.board", {{2147483647, "20240501T101500Z", "Player"}}}};

const std::deque<SubmissionQueue::Entry> kQueue{
    {"5d41402abc4b2a76", "beatsweep.highscores", 1200, 95},
    {"00ff00ff00ff00ff", "other.board", 0, 1}};

class GoldenFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Log::BeginCapture(); }
  void TearDown() override { engine::Log::EndCapture(); }

  // A copy in a scratch folder, so a reader that moved it aside could not touch the original.
  fs::path Copy(const char* name) {
    const std::string bytes = ScratchFolder::Read(Golden(name));
    EXPECT_FALSE(bytes.empty()) << "missing golden file " << Golden(name);
    ScratchFolder::Write(folder_ / name, bytes);
    return folder_ / name;
  }
  static bool Quiet() {
    for (const auto& line : engine::Log::Captured())
      if (line.level != engine::LogLevel::Info) return false;
    return true;
  }

  ScratchFolder folder_;
};

TEST_F(GoldenFilesTest, TheSettingsFileLoadsAndIsWrittenAgainByteForByte) {
  const std::string golden = ScratchFolder::Read(Golden("settings.dat"));
  FileSettingsStore::Values decoded;
  EXPECT_EQ(FileSettingsStore::DecodeText(golden, decoded), "");
  EXPECT_EQ(decoded, kSettings);
  EXPECT_EQ(FileSettingsStore::EncodeText(kSettings), golden);

  // The same through the store a player's game uses: load, then a flush of what was loaded.
  const fs::path file = Copy("settings.dat");
  {
    FileSettingsStore store(file);
    for (const auto& [key, value] : kSettings) EXPECT_EQ(store.GetInt(key, 99), value) << key;
    store.SetInt("Currency", 25);  // an unchanged value: dirty, and the flush rewrites the file
    ASSERT_TRUE(store.Flush());
  }
  EXPECT_EQ(ScratchFolder::Read(file), golden);

  // A store that was given the values one by one writes the same bytes.
  const fs::path fresh = folder_ / "fresh.dat";
  {
    FileSettingsStore store(fresh);
    for (const auto& [key, value] : kSettings) store.SetInt(key, value);
  }  // flushed at destruction
  EXPECT_EQ(ScratchFolder::Read(fresh), golden);
  EXPECT_TRUE(Quiet());
}

TEST_F(GoldenFilesTest, TheLeaderboardFileLoadsAndIsWrittenAgainByteForByte) {
  const std::string golden = ScratchFolder::Read(Golden("leaderboard.dat"));
  LocalLeaderboard::Boards decoded;
  EXPECT_EQ(LocalLeaderboard::DecodeText(golden, decoded), "");
  EXPECT_EQ(decoded, kBoards);
  EXPECT_EQ(LocalLeaderboard::EncodeText(kBoards), golden);

  const fs::path file = Copy("leaderboard.dat");
  {
    LocalLeaderboard board(file, "Ada");
    for (const auto& [id, entries] : kBoards) EXPECT_EQ(board.Entries(id), entries) << id;
    board.SubmitScore(1, "other.board");  // a save; then take it back out by hand below
  }
  LocalLeaderboard::Boards saved;
  ASSERT_EQ(LocalLeaderboard::DecodeText(ScratchFolder::Read(file), saved), "");
  ASSERT_EQ(saved["other.board"].size(), 2u);
  saved["other.board"].pop_back();
  EXPECT_EQ(LocalLeaderboard::EncodeText(saved), golden);
  EXPECT_TRUE(Quiet());
}

TEST_F(GoldenFilesTest, ThePlayerAndQueueFilesLoadAndAreWrittenAgainByteForByte) {
  const std::string player = ScratchFolder::Read(Golden("player.dat"));
  {
    PlayerIdentity identity(Copy("player.dat"));
    EXPECT_EQ(identity.token(), "3f2a9c0d5e6b7a8190a1b2c3d4e5f607");
    EXPECT_EQ(identity.name(), "Player 3f2a");
  }
  EXPECT_EQ(ScratchFolder::Read(folder_ / "player.dat"), player) << "loading must not rewrite";
  EXPECT_EQ(PlayerIdentity::Encode("3f2a9c0d5e6b7a8190a1b2c3d4e5f607", "Player 3f2a"), player);

  const std::string queue = ScratchFolder::Read(Golden("leaderboard-queue.dat"));
  {
    SubmissionQueue loaded(Copy("leaderboard-queue.dat"));
    EXPECT_EQ(loaded.entries(), kQueue);
  }
  EXPECT_EQ(SubmissionQueue::Encode(kQueue), queue);
  {
    SubmissionQueue rebuilt(folder_ / "rebuilt.dat");
    for (const auto& e : kQueue) rebuilt.Push(e);
  }
  EXPECT_EQ(ScratchFolder::Read(folder_ / "rebuilt.dat"), queue);
  EXPECT_TRUE(Quiet());
}

}  // namespace
