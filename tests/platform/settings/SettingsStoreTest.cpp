#include "platform/settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ScratchFolder.h"
#include "engine/Log.h"
#include "platform/settings/FileSettingsStore.h"
#include "platform/settings/MemorySettingsStore.h"

namespace {

using platform::FileSettingsStore;
using platform::MemorySettingsStore;
using platform::SettingsStore;

// Keys the file format cannot hold. Both stores refuse them the same way, so a game bug that
// builds such a key shows up in tests that run on the memory store.
struct BadKey {
  const char* name;
  std::string key;
  const char* reason;
  friend void PrintTo(const BadKey& c, std::ostream* os) { *os << c.name; }
};

class RefusedKeyTest : public ::testing::TestWithParam<BadKey> {
 protected:
  void SetUp() override { engine::Log::BeginCapture(); }
  void TearDown() override { engine::Log::EndCapture(); }

  // One error line, naming the problem; the store is left as it was.
  static void ExpectRefused(SettingsStore& store, const BadKey& bad) {
    engine::Log::ClearCaptured();
    EXPECT_FALSE(store.SetInt(bad.key, 5));
    EXPECT_FALSE(store.HasKey(bad.key));
    EXPECT_EQ(store.GetInt(bad.key, -3), -3);
    ASSERT_EQ(engine::Log::Captured().size(), 1u);
    const engine::LogLine& line = engine::Log::Captured()[0];
    EXPECT_EQ(line.level, engine::LogLevel::Error);
    EXPECT_NE(line.text.find("refused"), std::string::npos) << line.text;
    EXPECT_NE(line.text.find(bad.reason), std::string::npos) << line.text;
  }
};

TEST_P(RefusedKeyTest, IsNotStoredAndIsLoggedOnce) {
  const BadKey& bad = GetParam();
  EXPECT_FALSE(SettingsStore::KeyProblem(bad.key).empty());

  MemorySettingsStore memory;
  ExpectRefused(memory, bad);
  EXPECT_EQ(memory.writeCount(), 0);
  EXPECT_FALSE(memory.HasUnflushedChanges());

  settings_test::ScratchFolder folder;
  const auto file = folder / "settings.dat";
  {
    FileSettingsStore store(file);
    ASSERT_TRUE(store.SetInt("Currency", 25));
    ExpectRefused(store, bad);
    ASSERT_TRUE(store.Flush());
  }
  // The file stays loadable: the refused key did not slip in and break it.
  engine::Log::ClearCaptured();
  FileSettingsStore reloaded(file);
  EXPECT_EQ(reloaded.GetInt("Currency", 0), 25);
  EXPECT_TRUE(reloaded.movedAsidePath().empty());
  EXPECT_FALSE(engine::Log::Contains(engine::LogLevel::Warning, ""));
  if (!bad.key.empty()) {
    EXPECT_EQ(settings_test::ScratchFolder::Read(file).find(bad.key), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RefusedKeyTest,
    ::testing::Values(BadKey{"Empty", "", "empty"},
                      BadKey{"TooLong", std::string(SettingsStore::kMaxKeyLength + 1, 'k'),
                             "257 bytes"},
                      BadKey{"Equals", "Mode:a=b", "'='"},
                      BadKey{"Newline", "Music1\nMaxScore", "control character"},
                      BadKey{"CarriageReturn", "Music1\r", "control character"},
                      BadKey{"Tab", "Mode:\tHard", "control character"},
                      BadKey{"Nul", std::string("Cur\0rency", 9), "control character"},
                      BadKey{"Delete", "Currency\x7f", "control character"}),
    [](const ::testing::TestParamInfo<BadKey>& param) { return param.param.name; });

}  // namespace
