/*
 * Exercises the settings file through its whole life: values set in memory, flushed to disk, and
 * read back by a new store on the same path. Damaged files are written by hand and must be moved
 * aside with one warning, and flushes are made to fail, stop or die partway to show that the file
 * on disk stays whole. The tests usually close one store by leaving its scope, or make a second
 * one, so that what they read comes from disk and not from memory. The log is captured throughout,
 * since a clean load must give no warning.
 */
#include "platform/settings/FileSettingsStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "ScratchFolder.h"
#include "engine/Log.h"
#include "platform/ChecksummedLines.h"

namespace {

namespace fs = std::filesystem;
using platform::FileSettingsStore;
using settings_test::ScratchFolder;
using FlushStep = FileSettingsStore::FlushStep;

// `body` (header and entry lines) followed by a correct end line claiming `count` entries.
std::string WithEndLine(const std::string& body, std::size_t count) {
  // Eight hex digits and the terminating null.
  char crc[9];
  // The checksum covers the header and entries with their newlines, but not the end line itself.
  // Small values are padded with zeros to eight digits.
  std::snprintf(crc, sizeof crc, "%08x",
                static_cast<unsigned>(platform::checksummed_lines::Crc32(body)));
  return body + "end " + std::to_string(count) + " " + crc + "\n";
}

// Must stay above kGoodFile, which is built from it at start-up in order of definition. Its keys
// are in sorted order because the file is compared byte for byte with what a store writes.
const std::string kGoodBody = "beatsweep-settings 1\nCurrency=25\nMaxScore=1200\n";
const std::string kGoodFile = WithEndLine(kGoodBody, 2);

// Counts everything that is not Info, so informational lines do not fail the tests that expect a
// quiet load.
int WarningsAndErrors() {
  int n = 0;
  for (const auto& line : engine::Log::Captured()) n += line.level != engine::LogLevel::Info;
  return n;
}

class FileSettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Log::BeginCapture(); }
  // Stores local to a test body are destroyed before this runs, so lines logged by their
  // destructors are still captured.
  void TearDown() override { engine::Log::EndCapture(); }

  fs::path file() const { return folder_ / "settings.dat"; }
  // The temporary files of flushes ("settings.dat.tmp-<pid>-<n>-XXXXXX") in the folder.
  size_t Temporaries() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder_.path()))
      n += e.path().filename().string().starts_with("settings.dat.tmp");
    return n;
  }

  ScratchFolder folder_;
};

TEST_F(FileSettingsStoreTest, ValuesSurviveIntoANewStoreOnTheSameFile) {
  {
    FileSettingsStore first(file());
    EXPECT_FALSE(first.HasKey("MaxScore"));
    EXPECT_EQ(first.GetInt("MaxScore", 7), 7);
    EXPECT_FALSE(fs::exists(file())) << "a first launch must not write anything by itself";

    ASSERT_TRUE(first.SetInt("MaxScore", 1200));
    ASSERT_TRUE(first.SetInt("Currency", 20));
    ASSERT_TRUE(first.SetInt("Currency", 25));  // the last write wins
    EXPECT_TRUE(first.HasKey("Currency"));
    EXPECT_EQ(first.GetInt("Currency", 0), 25);
    ASSERT_TRUE(first.Flush());
    EXPECT_FALSE(first.HasUnflushedChanges());
  }
  // The format is pinned byte for byte: header, sorted entries, count and CRC-32.
  EXPECT_EQ(ScratchFolder::Read(file()), kGoodFile);
  EXPECT_EQ(Temporaries(), 0u);

  FileSettingsStore second(file());
  EXPECT_EQ(second.GetInt("MaxScore", 0), 1200);
  EXPECT_EQ(second.GetInt("Currency", 0), 25);
  EXPECT_FALSE(second.HasKey("TutorialDone"));
  EXPECT_EQ(second.GetInt("TutorialDone", 0), 0);
  EXPECT_EQ(WarningsAndErrors(), 0);
}

TEST_F(FileSettingsStoreTest, Int32ExtremesAndOddKeysRoundTrip) {
  // A key of exactly the permitted length, to show that the limit itself is accepted.
  const std::string longest(platform::SettingsStore::kMaxKeyLength, 'k');
  {
    FileSettingsStore store(file());
    ASSERT_TRUE(store.SetInt("Min", INT_MIN));
    ASSERT_TRUE(store.SetInt("Max", INT_MAX));
    ASSERT_TRUE(store.SetInt("Zero", 0));
    ASSERT_TRUE(store.SetInt("Minus", -1));
    ASSERT_TRUE(store.SetInt("Mode:Hard Mode", 1));
    ASSERT_TRUE(store.SetInt(" spaced ", 2));
    ASSERT_TRUE(store.SetInt("Musique\xC3\xA9", 3));  // UTF-8
    ASSERT_TRUE(store.SetInt(longest, 4));
    ASSERT_TRUE(store.Flush());
  }
  FileSettingsStore again(file());
  EXPECT_EQ(again.GetInt("Min", 0), INT_MIN);
  EXPECT_EQ(again.GetInt("Max", 0), INT_MAX);
  EXPECT_EQ(again.GetInt("Zero", 5), 0);
  EXPECT_EQ(again.GetInt("Minus", 0), -1);
  EXPECT_EQ(again.GetInt("Mode:Hard Mode", 0), 1);
  EXPECT_EQ(again.GetInt(" spaced ", 0), 2);
  EXPECT_EQ(again.GetInt("spaced", 0), 0) << "spaces are part of the key, never trimmed";
  EXPECT_EQ(again.GetInt("Musique\xC3\xA9", 0), 3);
  EXPECT_EQ(again.GetInt(longest, 0), 4);
  EXPECT_EQ(WarningsAndErrors(), 0);
}

// Flush is not called here: leaving the scope has to do the saving. The file must not exist before
// that, otherwise the test would prove nothing about the destructor.
TEST_F(FileSettingsStoreTest, UnflushedWritesReachDiskAtDestruction) {
  {
    FileSettingsStore store(file());
    store.SetInt("TutorialDone", 1);
    EXPECT_TRUE(store.HasUnflushedChanges());
    EXPECT_FALSE(fs::exists(file()));
  }
  {
    FileSettingsStore store(file());
    EXPECT_EQ(store.GetInt("TutorialDone", 0), 1);
    // Deleting counts as a change to save. The store below would still find the key if the
    // destructor skipped the write.
    store.DeleteAll();
    EXPECT_FALSE(store.HasKey("TutorialDone"));
  }
  FileSettingsStore store(file());
  EXPECT_FALSE(store.HasKey("TutorialDone")) << "DeleteAll reaches the disk at destruction too";
}

// A file that is not whole, or not ours, is kept aside byte for byte and the game starts fresh.
struct DamagedCase {
  const char* name;
  std::string bytes;
  const char* reason;  // part of the one log line
  friend void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }
};

class DamagedFileTest : public FileSettingsStoreTest,
                        public ::testing::WithParamInterface<DamagedCase> {};

// The constructor reads the file, moves it aside and starts empty; the later flush then creates a
// new file at the original path. The moved copy is compared again after that flush to show that
// saving does not touch it.
TEST_P(DamagedFileTest, IsMovedAsideReportedOnceAndReplacedByTheNextFlush) {
  const DamagedCase& c = GetParam();
  ScratchFolder::Write(file(), c.bytes);
  {
    FileSettingsStore store(file());
    EXPECT_FALSE(store.HasKey("Currency"));
    EXPECT_EQ(store.GetInt("MaxScore", -1), -1);

    const fs::path moved = store.movedAsidePath();
    ASSERT_FALSE(moved.empty());
    // A search limited to position 0 finds the prefix only at the very start, so 0 means the moved
    // file's path begins with the original path.
    EXPECT_EQ(moved.string().rfind(file().string() + ".damaged-", 0), 0u) << moved;
    EXPECT_EQ(ScratchFolder::Read(moved), c.bytes) << "the damaged file must be kept unchanged";
    EXPECT_FALSE(fs::exists(file()));

    // Stops the test on a mismatch, because the next line indexes the first entry.
    ASSERT_EQ(engine::Log::Captured().size(), 1u);
    const engine::LogLine& line = engine::Log::Captured()[0];
    EXPECT_EQ(line.level, engine::LogLevel::Warning);
    EXPECT_NE(line.text.find(file().string()), std::string::npos) << line.text;
    EXPECT_NE(line.text.find(moved.string()), std::string::npos) << line.text;
    EXPECT_NE(line.text.find(c.reason), std::string::npos) << line.text;

    ASSERT_TRUE(store.SetInt("Currency", 3));
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(ScratchFolder::Read(moved), c.bytes);
  }
  engine::Log::ClearCaptured();
  FileSettingsStore reloaded(file());
  EXPECT_EQ(reloaded.GetInt("Currency", 0), 3);
  EXPECT_TRUE(reloaded.movedAsidePath().empty());
  EXPECT_EQ(WarningsAndErrors(), 0);
}

// Cases built with WithEndLine carry a correct checksum, so the fault reported must be the one in
// the line or the count: 2147483648 is one above the largest 32-bit value, and WrongCount claims 3
// entries where the body has 2. FlippedDigit does the opposite, turning 1200 into 1201 under the
// old checksum. CutMidLine loses the final newline and three checksum digits. Garbage passes its
// length, 17, because the text contains null bytes that would otherwise end it early.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    ::testing::Values(
        DamagedCase{"Empty", "", "empty"},
        DamagedCase{"CutMidLine", kGoodFile.substr(0, kGoodFile.size() - 4), "truncated"},
        DamagedCase{"CutBeforeEndLine", kGoodBody, "end line is missing"},
        DamagedCase{"Garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\n", 17),
                    "not a settings"},
        DamagedCase{"ForeignText", "[settings]\nCurrency=25\n", "not a settings"},
        DamagedCase{"NewerVersion", WithEndLine("beatsweep-settings 2\nCurrency=25\n", 1),
                    "format version"},
        DamagedCase{"FlippedDigit",
                    kGoodFile.substr(0, kGoodFile.find("1200")) + "1201" +
                        kGoodFile.substr(kGoodFile.find("1200") + 4),
                    "checksum"},
        DamagedCase{"ValueAboveInt32",
                    WithEndLine("beatsweep-settings 1\nMaxScore=2147483648\n", 1), "32-bit"},
        DamagedCase{"ValueNotANumber", WithEndLine("beatsweep-settings 1\nMaxScore=12x\n", 1),
                    "not a whole number"},
        DamagedCase{"LineWithoutEquals", WithEndLine("beatsweep-settings 1\nMaxScore 5\n", 1),
                    "neither key=value"},
        DamagedCase{"RepeatedKey", WithEndLine(kGoodBody + "Currency=99\n", 3), "repeats"},
        DamagedCase{"WrongCount", WithEndLine(kGoodBody, 3), "counts 3"},
        DamagedCase{"TextAfterEndLine", kGoodFile + "Currency=99\n", "follows the end line"}),
    [](const ::testing::TestParamInfo<DamagedCase>& param) { return param.param.name; });

TEST_F(FileSettingsStoreTest, ASecondDamagedFileNeverReplacesTheFirst) {
  ScratchFolder::Write(file(), "first garbage\n");
  // The store lives only for this statement: its constructor moves the file aside, and the path is
  // copied before it is destroyed. That leaves the name free for the second damaged file.
  const fs::path first = FileSettingsStore(file()).movedAsidePath();
  ScratchFolder::Write(file(), "second garbage\n");
  const fs::path second = FileSettingsStore(file()).movedAsidePath();

  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);  // within one second the second one gets a "-2"
  EXPECT_EQ(ScratchFolder::Read(first), "first garbage\n");
  EXPECT_EQ(ScratchFolder::Read(second), "second garbage\n");
}

TEST_F(FileSettingsStoreTest, AFailedFlushKeepsTheValuesAndTheNextFlushSavesThem) {
  FileSettingsStore store(file());
  store.SetInt("Currency", 40);
  // With the folder gone, the flush has nowhere to create its temporary file.
  fs::remove_all(folder_.path());  // as good as a read-only or full disk for the writer

  EXPECT_FALSE(store.Flush());
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "Settings not saved to"));
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, file().string()));
  EXPECT_EQ(store.GetInt("Currency", 0), 40);
  // The store must still know it has something to save, since the second Flush below is called
  // without setting the value again.
  EXPECT_TRUE(store.HasUnflushedChanges());

  fs::create_directory(folder_.path());
  EXPECT_TRUE(store.Flush());
  EXPECT_EQ(FileSettingsStore(file()).GetInt("Currency", 0), 40);
}

TEST_F(FileSettingsStoreTest, AFlushStoppedBeforeTheRenameLeavesTheOldFileReadable) {
  FileSettingsStore store(file());
  store.SetInt("MaxScore", 1200);
  ASSERT_TRUE(store.Flush());

  store.SetInt("MaxScore", 5000);
  // A hook that returns false stops the flush at that step. This one lets earlier steps pass and
  // stops once the temporary file is written and synced, before it takes the place of
  // settings.dat.
  store.SetFaultHook([](FlushStep step) { return step != FlushStep::TempSynced; });
  EXPECT_FALSE(store.Flush());
  ASSERT_EQ(Temporaries(), 1u) << "the stop must come after the write";
  // A second store sees the old 1200 on disk, while the first keeps 5000 in memory for another
  // try.
  EXPECT_EQ(FileSettingsStore(file()).GetInt("MaxScore", 0), 1200);
  EXPECT_EQ(store.GetInt("MaxScore", 0), 5000);

  // The leftover temporary file does not get in the way of the next flush.
  store.SetFaultHook(nullptr);
  ASSERT_TRUE(store.Flush());
  EXPECT_EQ(FileSettingsStore(file()).GetInt("MaxScore", 0), 5000);
  // The one counted here is left from the stopped flush; the successful flush renamed its own, so
  // it adds none.
  EXPECT_EQ(Temporaries(), 1u) << "a live writer's temporary is left for it to finish";
}

// A real crash: a child process writes a new best score and is killed at one step of its flush.
// The next launch reads either the old file or the new one, always whole.
struct CrashCase {
  const char* name;
  FlushStep step;
  // The best score the next launch must find: 1200 if the kill comes before the rename, 5000 after
  // it.
  int expected;
  friend void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }
};

// GoogleTest runs suites whose names end in DeathTest before the others, so keep the ending if the
// class is renamed.
class FileSettingsStoreCrashDeathTest : public FileSettingsStoreTest,
                                        public ::testing::WithParamInterface<CrashCase> {};

TEST_P(FileSettingsStoreCrashDeathTest, TheNextLaunchReadsOneWholeFile) {
  {
    // Puts a whole file with 1200 on disk and closes the store before the child process starts.
    FileSettingsStore store(file());
    store.SetInt("MaxScore", 1200);
    ASSERT_TRUE(store.Flush());
  }
  const FlushStep killAt = GetParam().step;
  // The block runs in a child process, so its store and its death do not affect this one. SIGKILL
  // cannot be caught and runs no destructors, so the child's store gets no second chance to save
  // 5000 on the way out. If the chosen step is never reached, the child exits with code 3, which
  // does not count as killed by the signal, and the test fails. The empty pattern accepts whatever
  // the child prints.
  EXPECT_EXIT(
      {
        FileSettingsStore store(file());
        store.SetInt("MaxScore", 5000);
        store.SetFaultHook([killAt](FlushStep step) {
          // The hook is called from inside Flush, so the process dies exactly at the chosen step;
          // at other steps, true lets the flush go on.
          if (step == killAt) std::raise(SIGKILL);
          return true;
        });
        store.Flush();
        std::_Exit(3);  // only reached if the step never came
      },
      ::testing::KilledBySignal(SIGKILL), "");

  // From here on, only lines logged by the relaunched store are counted.
  engine::Log::ClearCaptured();
  FileSettingsStore relaunched(file());
  EXPECT_EQ(relaunched.GetInt("MaxScore", 0), GetParam().expected);
  EXPECT_EQ(WarningsAndErrors(), 0) << "the file must be whole, not moved aside";
}

// One kill on each side of the rename and one in the middle of writing. In the first two, the new
// score exists only in the temporary file, so settings.dat still holds 1200.
INSTANTIATE_TEST_SUITE_P(
    Steps, FileSettingsStoreCrashDeathTest,
    ::testing::Values(CrashCase{"HalfWritten", FlushStep::TempHalfWritten, 1200},
                      CrashCase{"BeforeRename", FlushStep::TempSynced, 1200},
                      CrashCase{"AfterRename", FlushStep::Renamed, 5000}),
    [](const ::testing::TestParamInfo<CrashCase>& param) { return param.param.name; });

}  // namespace
