/*
 * Checks how the game chooses the folder for its saved data and how it creates that folder. The
 * fixture records three environment variables before each test and restores them afterwards, so a
 * test may set or unset them freely. A table of cases feeds combinations of flag and variables to
 * Locate, which is compared by path alone. The Prepare tests work on real folders in a scratch
 * directory and check the permission bits and the captured log.
 */
#include "platform/settings/DataFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "engine/Log.h"

namespace {

namespace fs = std::filesystem;
using platform::DataFolder;

// Saves the variables the folder depends on and puts them back afterwards, so one test's
// environment never leaks into the next.
class DataFolderTest : public ::testing::Test {
 protected:
  // SetUp fills saved_ in this order, so entry i there holds the old value of entry i here;
  // TearDown relies on that.
  static constexpr const char* kVariables[] = {"BEATSWEEP_DATA_DIR", "XDG_DATA_HOME", "HOME"};

  void SetUp() override {
    engine::Log::BeginCapture();
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // The value is copied because a later setenv may invalidate the pointer from getenv. nullopt
      // keeps "was unset" apart from "was set to an empty string".
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < saved_.size(); ++i) Set(kVariables[i], saved_[i]);
    engine::Log::EndCapture();
  }

  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  // The mask drops the file type bits, so a folder with mode 0700 compares equal to 0700. A path
  // that cannot be examined gives 0, which fails the comparisons below.
  static unsigned Mode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777u : 0u;
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

// For the three variables, nullopt means unset and "" means set but empty. PrintTo makes
// GoogleTest show the case's name in its messages.
struct LocateCase {
  const char* name;
  const char* flag;  // "" = no flag
  std::optional<std::string> dataDir, xdgDataHome, home;
  const char* expected;
  friend void PrintTo(const LocateCase& c, std::ostream* os) { *os << c.name; }
};

class DataFolderLocateTest : public DataFolderTest,
                             public ::testing::WithParamInterface<LocateCase> {};

TEST_P(DataFolderLocateTest, TakesTheFirstSourceThatGivesAFolder) {
  const LocateCase& c = GetParam();
  // All three are set or unset in every case, so the environment of whoever runs the tests cannot
  // change the result.
  Set("BEATSWEEP_DATA_DIR", c.dataDir);
  Set("XDG_DATA_HOME", c.xdgDataHome);
  Set("HOME", c.home);
  EXPECT_EQ(DataFolder::Locate(c.flag), fs::path(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Order, DataFolderLocateTest,
    ::testing::Values(
        LocateCase{"FlagFirst", "/flag", "/env", "/xdg", "/home/p", "/flag"},
        LocateCase{"ThenDataDirVariable", "", "/env", "/xdg", "/home/p", "/env"},
        LocateCase{"ThenXdgDataHome", "", std::nullopt, "/xdg", "/home/p", "/xdg/beatsweep"},
        LocateCase{"EmptyDataDirIsUnset", "", "", "/xdg", "/home/p", "/xdg/beatsweep"},
        LocateCase{"RelativeXdgIsIgnored", "", std::nullopt, "xdg", "/home/p",
                   "/home/p/.local/share/beatsweep"},
        LocateCase{"ThenHome", "", std::nullopt, std::nullopt, "/home/p",
                   "/home/p/.local/share/beatsweep"}),
    [](const ::testing::TestParamInfo<LocateCase>& param) { return param.param.name; });

TEST_F(DataFolderTest, PrepareCreatesMissingFoldersForTheOwnerOnly) {
  settings_test::ScratchFolder scratch;
  Set("BEATSWEEP_DATA_DIR", std::nullopt);
  // Both "xdg" and the "beatsweep" folder under it are to be created by one Prepare call, which is
  // why the mode of each is checked.
  Set("XDG_DATA_HOME", (scratch / "xdg").string());

  const fs::path folder = DataFolder::Prepare();
  EXPECT_EQ(folder, scratch / "xdg" / "beatsweep");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(Mode(scratch / "xdg"), 0700u);
  EXPECT_EQ(Mode(folder), 0700u);
  EXPECT_EQ(DataFolder::SettingsFile(folder), folder / "settings.dat");

  // An existing folder is fine and keeps its mode.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(DataFolder::Prepare(), folder);
  EXPECT_EQ(Mode(folder), 0750u);
  EXPECT_TRUE(engine::Log::Captured().empty());
}

TEST_F(DataFolderTest, PrepareReportsAFileInTheWay) {
  settings_test::ScratchFolder scratch;
  settings_test::ScratchFolder::Write(scratch / "file", "x");
  // "file" is a regular file, so no folder can be made beneath it. Prepare must answer with an
  // empty path and a single error line.
  const fs::path wanted = scratch / "file" / "data";

  EXPECT_TRUE(DataFolder::Prepare(wanted.string()).empty());
  ASSERT_EQ(engine::Log::Captured().size(), 1u);
  const engine::LogLine& line = engine::Log::Captured()[0];
  EXPECT_EQ(line.level, engine::LogLevel::Error);
  EXPECT_NE(line.text.find(wanted.string()), std::string::npos) << line.text;
  EXPECT_NE(line.text.find("is not a folder"), std::string::npos) << line.text;
}

}  // namespace
