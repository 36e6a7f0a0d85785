// The data folder as a hostile or careless world leaves it: symlinks planted at the names the
// writer uses, temporaries of a killed run, files owned by root after a run under sudo, a
// read-only folder, a folder others may write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "OtherUser.h"
#include "ScratchFolder.h"
#include "engine/Log.h"
#include "platform/SafeFile.h"
#include "platform/leaderboard/LocalLeaderboard.h"
#include "platform/settings/DataFolder.h"
#include "platform/settings/FileSettingsStore.h"

namespace {

namespace fs = std::filesystem;
using platform::FileSettingsStore;
using platform::LocalLeaderboard;
using settings_test::AsOtherUser;
using settings_test::ScratchFolder;

size_t LinesContaining(std::string_view fragment) {
  size_t n = 0;
  for (const auto& line : engine::Log::Captured())
    n += line.text.find(fragment) != std::string::npos;
  return n;
}

// A settings file holding MaxScore=1200, written by the store itself.
void WriteGoodSettings(const fs::path& file) {
  FileSettingsStore store(file);
  store.SetInt("MaxScore", 1200);
  ASSERT_TRUE(store.Flush());
}

class HostileFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Log::BeginCapture(); }
  void TearDown() override {
    // Give the folder back so the scratch folder can be removed whatever a test did.
    ::chmod(folder_.path().c_str(), 0700);
    engine::Log::EndCapture();
  }
  fs::path file() const { return folder_ / "settings.dat"; }
  ScratchFolder folder_;
  ScratchFolder elsewhere_;
};

// Anyone who may write the data folder used to be able to make the game overwrite any file it
// may write: the flush opened "settings.dat.tmp" with O_CREAT | O_TRUNC, through a symlink.
TEST_F(HostileFolderTest, ASymlinkPlantedAtATempNameIsNeverWrittenThrough) {
  const fs::path victim = elsewhere_ / "victim.txt";
  ScratchFolder::Write(victim, "precious\n");
  fs::create_symlink(victim, folder_ / "settings.dat.tmp");
  {
    FileSettingsStore store(file());
    store.SetInt("Currency", 25);
    ASSERT_TRUE(store.Flush());
  }
  EXPECT_EQ(ScratchFolder::Read(victim), "precious\n");
  EXPECT_EQ(FileSettingsStore(file()).GetInt("Currency", 0), 25);
  EXPECT_TRUE(fs::is_symlink(folder_ / "settings.dat.tmp")) << "someone else's link is left be";

  // The leaderboard writes through the same writer.
  fs::create_symlink(victim, folder_ / "leaderboard.dat.tmp");
  LocalLeaderboard board(folder_ / "leaderboard.dat", "Ada");
  board.SubmitScore(10, "highscores");
  EXPECT_EQ(ScratchFolder::Read(victim), "precious\n");
  EXPECT_EQ(LocalLeaderboard(folder_ / "leaderboard.dat").Entries("highscores").size(), 1u);
}

TEST_F(HostileFolderTest, TemporariesOfADeadRunAreRemovedAndOthersAreLeft) {
  WriteGoodSettings(file());
  // A pid that is not running: the highest the kernel hands out is far below this.
  const std::string dead = "settings.dat.tmp-2147483000-0-abcdef";
  const std::string alive = "settings.dat.tmp-" + std::to_string(::getpid()) + "-0-ghijkl";
  ScratchFolder::Write(folder_ / dead, "half a fl");
  ScratchFolder::Write(folder_ / alive, "a flush in progress");
  ScratchFolder::Write(folder_ / "settings.dat.tmp", "an older build's temp");
  fs::create_symlink(elsewhere_ / "x", folder_ / "settings.dat.tmp-2147483001-0-mnopqr");

  FileSettingsStore store(file());
  EXPECT_EQ(store.GetInt("MaxScore", 0), 1200);
  EXPECT_FALSE(fs::exists(folder_ / dead));
  EXPECT_FALSE(fs::exists(folder_ / "settings.dat.tmp"));
  EXPECT_TRUE(fs::exists(folder_ / alive)) << "a live writer's temp must survive";
  EXPECT_TRUE(fs::is_symlink(folder_ / "settings.dat.tmp-2147483001-0-mnopqr"));
}

TEST_F(HostileFolderTest, AFolderOthersMayWriteOrThatIsNotOursIsWarnedAboutOnce) {
  ::chmod(folder_.path().c_str(), 0777);
  EXPECT_EQ(platform::DataFolder::Prepare(folder_.path().string()), folder_.path());
  EXPECT_EQ(LinesContaining("is not yours alone: other users may write to it (mode 777)"), 1u);

  engine::Log::ClearCaptured();
  ::chmod(folder_.path().c_str(), 0700);
  platform::DataFolder::Prepare(folder_.path().string());
  EXPECT_EQ(LinesContaining("not yours alone"), 0u);
}

// A run under sudo leaves the progress owned by root. It used to be called damaged, moved aside
// and replaced by an empty file: the player's progress was gone from its place.
TEST_F(HostileFolderTest, AFileTheGameMayNotReadIsLeftInPlaceAndNothingIsSaved) {
  WriteGoodSettings(file());
  {
    LocalLeaderboard board(folder_ / "leaderboard.dat", "Ada");
    board.SubmitScore(900, "highscores");
  }
  const std::string settingsBytes = ScratchFolder::Read(file());
  const std::string boardBytes = ScratchFolder::Read(folder_ / "leaderboard.dat");
  // The folder is the player's (writable), the files are not readable by them.
  ::chmod(folder_.path().c_str(), 0777);
  const mode_t unreadable = settings_test::RunningAsRoot() ? 0600 : 0000;
  ::chmod(file().c_str(), unreadable);
  ::chmod((folder_ / "leaderboard.dat").c_str(), unreadable);

  const std::string failed = AsOtherUser([&]() -> std::string {
    engine::Log::ClearCaptured();
    {
      FileSettingsStore store(file());
      if (!store.movedAsidePath().empty()) return "the settings were moved aside";
      if (!store.savingBlocked()) return "saving is not blocked";
      store.SetInt("MaxScore", 5);
      if (store.Flush()) return "a flush replaced the unread file";
      LocalLeaderboard board(folder_ / "leaderboard.dat", "Ada");
      if (!board.movedAsidePath().empty()) return "the board was moved aside";
      board.SubmitScore(1, "highscores");
    }
    if (LinesContaining("cannot be read (Permission denied); left it in place") != 2)
      return "expected one line for each file, saying it cannot be read and is left in place";
    if (LinesContaining("damaged") != 0) return "an unreadable file was called damaged";
    for (const auto& entry : fs::directory_iterator(folder_.path()))
      if (entry.path().filename().string().find(".damaged-") != std::string::npos)
        return "a file was moved aside: " + entry.path().string();
    return "";
  });
  EXPECT_EQ(failed, "");
  ::chmod(file().c_str(), 0600);
  ::chmod((folder_ / "leaderboard.dat").c_str(), 0600);
  EXPECT_EQ(ScratchFolder::Read(file()), settingsBytes);
  EXPECT_EQ(ScratchFolder::Read(folder_ / "leaderboard.dat"), boardBytes);
}

// A read-only data folder used to be refused whole, so good progress was ignored.
TEST_F(HostileFolderTest, AReadOnlyFolderLoadsItsProgressAndSaysOnceThatSavingIsOff) {
  WriteGoodSettings(file());
  {
    LocalLeaderboard board(folder_ / "leaderboard.dat", "Ada");
    board.SubmitScore(900, "highscores");
  }
  const std::string settingsBytes = ScratchFolder::Read(file());
  ::chmod(file().c_str(), 0644);
  ::chmod((folder_ / "leaderboard.dat").c_str(), 0644);
  ::chmod(folder_.path().c_str(), 0555);

  const std::string failed = AsOtherUser([&]() -> std::string {
    engine::Log::ClearCaptured();
    const fs::path prepared = platform::DataFolder::Prepare(folder_.path().string());
    if (prepared != folder_.path()) return "the read-only folder was refused";
    FileSettingsStore store(platform::DataFolder::SettingsFile(prepared));
    if (store.GetInt("MaxScore", 0) != 1200) return "the progress was not loaded";
    if (!store.readOnly()) return "the store does not know it is read-only";
    LocalLeaderboard board(prepared / LocalLeaderboard::kFileName, "Ada");
    if (board.Entries("highscores").size() != 1) return "the board was not loaded";
    store.SetInt("MaxScore", 1500);
    if (store.Flush()) return "a flush claimed success";
    store.Flush();
    board.SubmitScore(1000, "highscores");
    if (LinesContaining("saving is off") != 1)
      return "expected exactly one line saying saving is off, got " +
             std::to_string(LinesContaining("saving is off"));
    for (const auto& line : engine::Log::Captured())
      if (line.level == engine::LogLevel::Error) return "an error line: " + line.text;
    return "";
  });
  EXPECT_EQ(failed, "");
  EXPECT_EQ(ScratchFolder::Read(file()), settingsBytes);
}

// One problem, one line: a flush that fails the same way at every try (each coin, then the
// flush at quit) used to log each time.
TEST_F(HostileFolderTest, AFlushThatKeepsFailingTheSameWayIsOneLine) {
  {
    FileSettingsStore store(file());
    store.SetInt("Currency", 40);
    fs::remove_all(folder_.path());
    EXPECT_FALSE(store.Flush());
    store.SetInt("Currency", 41);
    EXPECT_FALSE(store.Flush());
  }  // and the destructor's flush
  EXPECT_EQ(LinesContaining("Settings not saved to"), 1u);
  fs::create_directory(folder_.path());
}

// A board named "end" wrote an entry line that read back as the end line, and the whole board
// was moved aside as damaged at the next start.
TEST_F(HostileFolderTest, ABoardNamedEndReadsBackAsABoard) {
  const fs::path path = folder_ / "leaderboard.dat";
  {
    LocalLeaderboard board(path, "Ada");
    board.SubmitScore(500, "end");
    board.SubmitScore(400, "highscores");
    board.SubmitScore(300, "end");
  }
  LocalLeaderboard again(path, "Ada");
  EXPECT_TRUE(again.movedAsidePath().empty());
  ASSERT_EQ(again.Entries("end").size(), 2u);
  EXPECT_EQ(again.Entries("end")[1].score, 300);
  EXPECT_EQ(again.Entries("highscores").size(), 1u);
  EXPECT_EQ(LinesContaining("damaged"), 0u);
}

}  // namespace
