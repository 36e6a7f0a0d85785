// JSON files as a hostile tester writes them: numbers out of range, nesting a hundred thousand
// deep, devices and FIFOs instead of files, values with control characters and no end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "platform/GameConfig.h"
#include "platform/JsonText.h"
#include "platform/LogText.h"
#include "platform/sound/SoundBank.h"
#include "settings/ScratchFolder.h"

namespace {

using platform::GameConfig;
using settings_test::ScratchFolder;

class HostileJsonTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Log::BeginCapture(); }
  void TearDown() override { engine::Log::EndCapture(); }
  // The one captured line, or a note of how many there were.
  static std::string OnlyLine() {
    const auto& lines = engine::Log::Captured();
    if (lines.size() != 1) return std::to_string(lines.size()) + " lines";
    return lines[0].text;
  }
  GameConfig config;
};

// {"leaderboardId": 1e400} threw the JSON library's out_of_range out of the reader: the game
// aborted at every start (status 134) until the file was fixed by hand.
TEST_F(HostileJsonTest, ANumberOutOfRangeIsOneLineNamingTheFileAndThePlace) {
  const std::string digits(400, '9');
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {R"({"leaderboardId": 1e400})", "at line 1, column 19 is out of range (1e400)"},
      {"{\n  \"adMode\": -" + digits + "\n}", "at line 2, column 13 is out of range (-999"},
      {R"({"leaderboardId": [1e999]})", "is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    engine::Log::ClearCaptured();
    EXPECT_FALSE(config.LoadText(c.text, "cfg.json"));
    const std::string line = OnlyLine();
    EXPECT_NE(line.find("Configuration file \"cfg.json\""), std::string::npos) << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
    EXPECT_LT(line.size(), 300u) << "a 400-digit number is cut, not printed";
    EXPECT_EQ(config.leaderboardId, GameConfig{}.leaderboardId);
  }
}

// 100,000 nested brackets (200 KB) overflowed the stack in the sound bank's error message,
// which printed the whole value. The readers stop at 64 levels, and a message shows a short
// excerpt of a value whatever its depth.
TEST_F(HostileJsonTest, DeepNestingIsRefusedAtTheCapAndNeverPrintedWhole) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  std::vector<std::string> errors;
  EXPECT_FALSE(platform::sound::SoundBank::Parse(deep, "bank.json", errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("deeper than 64 levels (at line 1, column 65)"), std::string::npos)
      << errors[0];
  EXPECT_FALSE(config.LoadText("{\"adMode\": " + deep + "}", "cfg.json"));

  // Under the cap a deep value is readable, and an error about it shows two levels at most.
  const std::string sixty = std::string(60, '[') + "1" + std::string(60, ']');
  errors.clear();
  EXPECT_FALSE(platform::sound::SoundBank::Parse("{\"version\": " + sixty + "}", "b", errors));
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("(found [[...]])"), std::string::npos) << errors[0];

  nlohmann::json big = nlohmann::json::array();
  for (int i = 0; i < 1000; ++i) big.push_back(std::string(100, 'x'));
  const std::string shown = platform::json_text::Excerpt(big, 60);
  EXPECT_LE(shown.size(), 60u + std::string("…").size());
  EXPECT_TRUE(shown.ends_with("…"));
}

// --config /dev/zero read until a gigabyte and aborted; a FIFO blocked the start forever.
TEST_F(HostileJsonTest, OnlyRegularFilesOfASaneSizeAreRead) {
  ScratchFolder folder;
  const std::string fifo = (folder / "fifo.json").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // If the reader blocks on the FIFO, a writer comes after 3 s to let it go, and says so.
  std::atomic<bool> done{false}, rescued{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 300 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    rescued = true;
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) ::close(fd);
  });
  EXPECT_FALSE(config.LoadFile(fifo));
  done = true;
  watchdog.join();
  EXPECT_FALSE(rescued) << "reading a FIFO blocked";
  EXPECT_NE(OnlyLine().find("is not a regular file"), std::string::npos) << OnlyLine();

  engine::Log::ClearCaptured();
  EXPECT_FALSE(config.LoadFile("/dev/zero"));
  EXPECT_NE(OnlyLine().find("\"/dev/zero\" is not a regular file"), std::string::npos);

  engine::Log::ClearCaptured();
  ScratchFolder::Write(folder / "big.json", "{\"adMode\": \"" + std::string(70000, 'x') + "\"}");
  EXPECT_FALSE(config.LoadFile(folder / "big.json"));
  EXPECT_NE(OnlyLine().find("is larger than 65536 bytes"), std::string::npos) << OnlyLine();

  std::vector<std::string> errors;
  EXPECT_FALSE(platform::sound::SoundBank::LoadFile("/dev/zero", errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("not a regular file"), std::string::npos) << errors[0];
}

// What a file or a flag says is shown escaped and cut: a value with a newline cannot fake a
// second log line, and a megabyte key does not make a megabyte line.
TEST_F(HostileJsonTest, LoggedValuesAreEscapedAndCut) {
  const struct {
    std::string in;
    size_t max;
    std::string out;
  } cases[] = {
      {"plain", 80, "plain"},
      {"two\nlines\t\"q\"\\", 80, "two\\nlines\\t\\\"q\\\"\\\\"},
      {"\x1b[31mred", 80, "\\x1b[31mred"},
      {"caf\xc3\xa9", 80, "caf\xc3\xa9"},          // UTF-8 stays
      {"bad\xff", 80, "bad\\xff"},                 // not UTF-8
      {std::string(200, 'x'), 10, "xxxxxxxxxx…"},  // cut
      {"ab\xc3\xa9", 3, "ab…"},                    // never inside a character
  };
  for (const auto& c : cases) EXPECT_EQ(platform::LogText(c.in, c.max), c.out) << c.in;

  EXPECT_FALSE(config.LoadText("{\"evil\\nkey" + std::string(5000, 'k') + "\": \"x\"}", "c.json"));
  const auto& lines = engine::Log::Captured();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].text.find('\n'), std::string::npos);
  EXPECT_LT(lines[0].text.size(), 400u);
  EXPECT_NE(lines[0].text.find("\"evil\\nkey"), std::string::npos);
}

}  // namespace
