// The one writer every file the game keeps goes through: a write that stops at any of its steps
// leaves the old file or the new one whole, and a folder that cannot be synced after the rename
// is a failure that each caller reports once.
#include "platform/SafeFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "platform/leaderboard/LocalLeaderboard.h"
#include "platform/leaderboard/PlayerIdentity.h"
#include "platform/leaderboard/SubmissionQueue.h"
#include "platform/settings/FileSettingsStore.h"
#include "platform/settings/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
namespace safe_file = platform::safe_file;
using safe_file::Step;
using settings_test::ScratchFolder;

int Errors() {
  int n = 0;
  for (const auto& line : engine::Log::Captured()) n += line.level == engine::LogLevel::Error;
  return n;
}

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Log::BeginCapture(); }
  void TearDown() override {
    std::error_code ec;
    if (!fs::exists(folder_.path())) fs::rename(Away(), folder_.path(), ec);
    engine::Log::EndCapture();
  }

  fs::path file() const { return folder_ / "data.dat"; }
  // Where a test moves the whole folder to make it vanish from under the writer.
  fs::path Away() const { return folder_.path().string() + "-away"; }
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder_.path()))
      if (e.path().filename().string().starts_with("data.dat.tmp-"))
        out.push_back(ScratchFolder::Read(e.path()));
    return out;
  }

  ScratchFolder folder_;
};

// A test's stop is the process dying at that step: nothing after it runs, nothing is cleaned.
struct StopCase {
  const char* name;
  Step step;
  bool newInPlace;        // which whole file the next start reads
  const char* temporary;  // what the temporary left behind holds, or nullptr for none
  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class SafeFileStopTest : public SafeFileTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SafeFileStopTest, LeavesTheOldFileOrTheNewOneWholeNeverAMix) {
  const std::string before = "old file, whole\n";
  const std::string after = "the new file, longer than the old one\n";
  ScratchFolder::Write(file(), before);

  const StopCase& c = GetParam();
  bool stopped = false;
  const std::string failure = safe_file::WriteAndReplace(
      file(), after, [&](Step step) { return step != c.step; }, &stopped);
  EXPECT_TRUE(stopped);
  EXPECT_NE(failure, "") << "a stopped write must never pass for a saved one";

  EXPECT_EQ(ScratchFolder::Read(file()), c.newInPlace ? after : before);
  if (c.temporary)
    EXPECT_EQ(Temporaries(), std::vector<std::string>{c.temporary});
  else
    EXPECT_TRUE(Temporaries().empty());

  // The next write after the "crash" is not hindered by what it left.
  EXPECT_EQ(safe_file::WriteAndReplace(file(), "third\n"), "");
  EXPECT_EQ(ScratchFolder::Read(file()), "third\n");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SafeFileStopTest,
    ::testing::Values(
        // Half of the 38 new bytes: the first 19.
        StopCase{"HalfWritten", Step::TempHalfWritten, false, "the new file, longe"},
        StopCase{"BeforeRename", Step::TempSynced, false,
                 "the new file, longer than the old one\n"},
        StopCase{"AfterRename", Step::Renamed, true, nullptr}),
    [](const ::testing::TestParamInfo<StopCase>& param) { return param.param.name; });

TEST_F(SafeFileTest, AWholeWriteReplacesTheFileAndLeavesNoTemporary) {
  ScratchFolder::Write(file(), "old\n");
  int steps = 0;
  EXPECT_EQ(safe_file::WriteAndReplace(file(), "new\n", [&](Step) { return ++steps > 0; }), "");
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(ScratchFolder::Read(file()), "new\n");
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(SafeFileTest, AFolderThatCannotBeSyncedAfterTheRenameIsAFailure) {
  ScratchFolder::Write(file(), "old\n");
  bool stopped = false;
  const std::string failure = safe_file::WriteAndReplace(
      file(), "new\n",
      [&](Step step) {
        // The folder vanishes between the rename and its sync: it cannot even be opened.
        if (step == Step::Renamed) fs::rename(folder_.path(), Away());
        return true;
      },
      &stopped);
  EXPECT_FALSE(stopped);
  EXPECT_NE(failure.find("opening the folder"), std::string::npos) << failure;
  EXPECT_NE(failure.find(folder_.path().string()), std::string::npos) << failure;
  fs::rename(Away(), folder_.path());
  EXPECT_EQ(ScratchFolder::Read(file()), "new\n") << "renamed, but not known to be durable";
}

TEST_F(SafeFileTest, TheSettingsStoreKeepsItsValuesDirtyAndLogsTheFolderFailureOnce) {
  platform::FileSettingsStore store(file());
  store.SetFaultHook([this](platform::FileSettingsStore::FlushStep step) {
    if (step == platform::FileSettingsStore::FlushStep::Renamed) fs::rename(folder_.path(), Away());
    return true;
  });
  for (int value : {1, 2}) {
    store.SetInt("Currency", value);
    EXPECT_FALSE(store.Flush());
    EXPECT_TRUE(store.HasUnflushedChanges());
    fs::rename(Away(), folder_.path());
  }
  EXPECT_EQ(Errors(), 1) << "the same failure at every flush is one line";
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "opening the folder"));

  store.SetFaultHook(nullptr);
  EXPECT_TRUE(store.Flush());
  EXPECT_FALSE(store.HasUnflushedChanges());
  EXPECT_EQ(platform::FileSettingsStore(file()).GetInt("Currency", 0), 2);
}

TEST_F(SafeFileTest, EveryOtherWriterLogsARepeatedFailureOnce) {
  platform::LocalLeaderboard board(folder_ / "board.dat", "Ada");
  platform::PlayerIdentity player(folder_ / "player.dat");
  platform::SubmissionQueue queue(folder_ / "queue.dat");
  fs::remove_all(folder_.path());  // every write now fails the same way
  engine::Log::ClearCaptured();

  board.SubmitScore(10, "b");
  board.SubmitScore(20, "b");
  EXPECT_EQ(Errors(), 1) << "leaderboard";
  player.SetName("Ada One");
  player.SetName("Ada Two");
  EXPECT_EQ(Errors(), 2) << "player";
  queue.Push({"5d41402abc4b2a76", "b", 10, 1});
  queue.Push({"5d41402abc4b2a77", "b", 20, 1});
  EXPECT_EQ(Errors(), 3) << "queue";
  fs::create_directory(folder_.path());
}

TEST_F(SafeFileTest, DamagedCopiesOfEveryFileAreStampedAlike) {
  // "<file>.damaged-YYYYMMDD-HHMMSS", the same for every file the game keeps.
  const std::string stamp = safe_file::UtcStamp();
  ASSERT_EQ(stamp.size(), 15u);
  EXPECT_EQ(stamp[8], '-');
  ScratchFolder::Write(folder_ / "leaderboard.dat", "not a board\n");
  ScratchFolder::Write(folder_ / "settings.dat", "not settings\n");
  const fs::path board = platform::LocalLeaderboard(folder_ / "leaderboard.dat").movedAsidePath();
  const fs::path settings = platform::FileSettingsStore(folder_ / "settings.dat").movedAsidePath();
  const auto suffix = [](const fs::path& p) {
    const std::string s = p.filename().string();
    return s.substr(s.find(".damaged-") + 9);
  };
  ASSERT_FALSE(board.empty());
  ASSERT_FALSE(settings.empty());
  for (const std::string& s : {suffix(board), suffix(settings)}) {
    ASSERT_EQ(s.size(), 15u) << s;
    EXPECT_EQ(s[8], '-') << s;
    EXPECT_EQ(s.find_first_not_of("0123456789-"), std::string::npos) << s;
  }
}

}  // namespace
