// The one writer every file the game keeps goes through: a write that stops at any of its steps
// leaves the old file or the new one whole, and a folder that cannot be synced after the rename
// is a failure that each caller reports once.
#include "platform/SafeFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "platform/leaderboard/LocalLeaderboard.h"
#include "platform/leaderboard/PlayerIdentity.h"
#include "platform/leaderboard/SubmissionQueue.h"
#include "platform/preferences/Preferences.h"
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
  queue.WaitForSaves();
  queue.Push({"5d41402abc4b2a77", "b", 20, 1});
  queue.WaitForSaves();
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

// ---- durability: the order of the system calls, which no crash trial can see (a kill keeps
// the page cache, so a write with a sync missing still reads back whole after it).

// Makes the real calls and notes each one, naming the file by its role: "temp" for the
// temporary, "file" for the target, "folder" for the folder. Consecutive writes are one entry.
class RecordingCalls : public safe_file::FileCalls {
 public:
  explicit RecordingCalls(fs::path file) : file_(std::move(file)) {
    previous_ = safe_file::UseFileCalls(this);
  }
  ~RecordingCalls() override { safe_file::UseFileCalls(previous_); }

  int CreateTemp(std::string& name) override {
    const int fd = FileCalls::CreateTemp(name);
    if (fd >= 0) fds_[fd] = "temp";
    Note("create temp");
    return fd;
  }
  ssize_t Write(int fd, const void* bytes, std::size_t size) override {
    if (failWrites) {
      errno = ENOSPC;
      return -1;
    }
    if (log.empty() || log.back() != "write " + Role(fd)) Note("write " + Role(fd));
    return FileCalls::Write(fd, bytes, size);
  }
  int Sync(int fd, const fs::path& what) override {
    Note("sync " + Role(fd));
    return FileCalls::Sync(fd, what);
  }
  int Close(int fd) override {
    Note("close " + Role(fd));
    fds_.erase(fd);
    return FileCalls::Close(fd);
  }
  int Rename(const fs::path& from, const fs::path& to) override {
    Note("rename " +
         std::string(from.string().starts_with(safe_file::TempPrefix(file_)) ? "temp"
                                                                             : from.string()) +
         " over " + (to == file_ ? "file" : to.string()));
    return FileCalls::Rename(from, to);
  }
  int OpenFolder(const fs::path& folder) override {
    const int fd = FileCalls::OpenFolder(folder);
    if (fd >= 0) fds_[fd] = folder == file_.parent_path() ? "folder" : folder.string();
    Note("open " + (fd >= 0 ? fds_[fd] : folder.string()));
    return fd;
  }

  std::vector<std::string> log;
  bool failWrites = false;

 private:
  void Note(std::string what) { log.push_back(std::move(what)); }
  std::string Role(int fd) const {
    const auto it = fds_.find(fd);
    return it == fds_.end() ? "fd " + std::to_string(fd) : it->second;
  }

  fs::path file_;
  std::map<int, std::string> fds_;
  safe_file::FileCalls* previous_ = nullptr;
};

// What a durable replace is: the bytes synced before the rename makes them the file, and the
// folder synced after it so the rename itself survives a power cut.
const std::vector<std::string> kDurableReplace{
    "create temp",           "write temp",  "sync temp",   "close temp",
    "rename temp over file", "open folder", "sync folder", "close folder"};

// Every file the game keeps, saved once through its own writer.
struct WriterCase {
  const char* name;
  const char* fileName;
  std::function<void(const fs::path&)> save;
  friend void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }
};

const WriterCase kWriters[] = {
    {"Settings", "settings.dat",
     [](const fs::path& f) {
       platform::FileSettingsStore store(f);
       store.SetInt("Currency", 40);
       store.Flush();
     }},
    {"Preferences", "preferences.json",
     [](const fs::path& f) {
       platform::Preferences prefs;
       prefs.Load(f);
       prefs.Save();
     }},
    {"Player", "player.dat", [](const fs::path& f) { platform::PlayerIdentity player(f); }},
    {"Leaderboard", "leaderboard.dat",
     [](const fs::path& f) { platform::LocalLeaderboard(f, "Ada").SubmitScore(10, "b"); }},
    {"Queue", "leaderboard-queue.dat",
     [](const fs::path& f) {
       platform::SubmissionQueue(f).Push({"5d41402abc4b2a76", "b", 10, 1});
     }},
};

class SafeFileWriterTest : public SafeFileTest, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(SafeFileWriterTest, SyncsTheTemporaryBeforeTheRenameAndTheFolderAfterIt) {
  const fs::path target = folder_ / GetParam().fileName;
  RecordingCalls calls(target);
  GetParam().save(target);
  EXPECT_EQ(calls.log, kDurableReplace);
  EXPECT_EQ(Errors(), 0);
}

// A kill leaves "<file>.tmp-<pid>-<n>-XXXXXX" behind; the writer's next start removes it (and
// the "<file>.tmp" of older builds), but leaves a live process's temporary and a symlink alone.
TEST_P(SafeFileWriterTest, RemovesTheTemporariesADeadWriterLeftAtItsNextStart) {
  const fs::path target = folder_ / GetParam().fileName;
  const std::string prefix = safe_file::TempPrefix(target);
  // pid_max is at most 2^22: no process has this id.
  ScratchFolder::Write(prefix + "4194999-0-abcdef", "half a file");
  ScratchFolder::Write(target.string() + ".tmp", "an older build's");
  const std::string live = prefix + std::to_string(::getpid()) + "-999-abcdef";
  ScratchFolder::Write(live, "being written");
  fs::create_symlink(folder_ / "elsewhere", prefix + "4194998-0-symlnk");
  GetParam().save(target);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder_.path()))
    if (e.path().filename() != target.filename()) left.push_back(e.path().string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> kept{prefix + "4194998-0-symlnk", live};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
}

// A full disk: the write fails, nothing is renamed over the old file, the temporary goes.
TEST_P(SafeFileWriterTest, AFullDiskKeepsTheOldFileAndLeavesNoTemporary) {
  const fs::path target = folder_ / GetParam().fileName;
  GetParam().save(target);
  const std::string before = ScratchFolder::Read(target);
  {
    RecordingCalls calls(target);
    calls.failWrites = true;
    engine::Log::ClearCaptured();
    GetParam().save(target);
  }
  EXPECT_EQ(ScratchFolder::Read(target), before);
  for (const auto& e : fs::directory_iterator(folder_.path()))
    EXPECT_EQ(e.path(), target) << "left behind";
}

INSTANTIATE_TEST_SUITE_P(Files, SafeFileWriterTest, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<WriterCase>& param) {
                           return param.param.name;
                         });

}  // namespace
