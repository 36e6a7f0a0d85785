#include "app/run/AppOptions.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

ParsedOptions Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "beatsweep");
  std::vector<char*> argv;
  // The pointers lead into the strings' own buffers, so they are taken after the insert, which may
  // move the strings.
  for (auto& a : args) argv.push_back(a.data());
  return ParseAppOptions(static_cast<int>(argv.size()), argv.data());
}

// CLI11's range checks compare with < and >, which NaN always fails: "--quit-after nan" never
// quit, "--at nan" took no picture, "--minutes 1e308" ran for ever.
TEST(AppOptionsTest, NumbersThatAreNotFiniteOrOutOfRangeAreRefusedWithTheFlagNamed) {
  const std::vector<std::vector<std::string>> refused = {
      {"--quit-after", "nan"}, {"--quit-after", "inf"}, {"--quit-after", "0"},
      {"--quit-after", "1e9"}, {"--at", "nan"},         {"--screenshot", "a.png", "--at", "-1"},
      {"--minutes", "nan"},    {"--minutes", "1e308"},  {"--minutes", "-inf"},
      {"--minutes", "0"},      {"--minutes", "12abc"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    ::testing::internal::CaptureStderr();
    const ParsedOptions parsed = Parse(args);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(parsed.exitNow.has_value());
    EXPECT_EQ(*parsed.exitNow, 2);
    const std::string flag = args[0] == "--screenshot" ? "--at" : args[0];
    EXPECT_NE(said.find(flag), std::string::npos) << said;
    EXPECT_NE(said.find("must be a finite number"), std::string::npos) << said;
  }

  const ParsedOptions headless = Parse({"--headless", "--minutes", "600"});
  EXPECT_FALSE(headless.exitNow.has_value());
  EXPECT_DOUBLE_EQ(headless.options.minutes, 600.0);
  const ParsedOptions window = Parse({"--quit-after", "2.5"});
  EXPECT_FALSE(window.exitNow.has_value());
  EXPECT_DOUBLE_EQ(window.options.quitAfter, 2.5);
}

// One rule for every flag: a bad value, or a flag that cannot apply to the mode it is given
// with, is one line on stderr naming the flag, and status 2. Each of these used to pass:
// silently ignored, logged while the game played on, or answered with a 309-digit range.
TEST(AppOptionsTest, ABadValueOrAFlagThatCannotApplyIsOneLineAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* says;  // besides the flag's name
  };
  const Case cases[] = {
      {{"--data-dir", ""}, "must name a folder"},
      {{"--headless", "--config-dir", ""}, "must name a folder"},
      {{"--headless", "--trace", ""}, "must name a file"},
      {{"--player-name", "ab"}, "3 to 16 characters"},
      {{"--headless", "--player-name", "Ada\x1b[2J"}, "letters, digits and spaces"},
      {{"--headless", "--social-link", "http://x"}, "an https:// address"},
      {{"--headless", "--leaderboard-url", "ftp://x"}, "http:// or https://"},
      {{"--headless", "--leaderboard-id", "a b"}, "cannot be \"a b\""},
      {{"--headless", "--ad-game-id", "12ab"}, "digits only"},
      {{"--seed", "-1"}, "from 0 to 4294967295, not \"-1\""},
      {{"--seed", "4294967296"}, "from 0 to 4294967295"},
      {{"--headless", "--quit-after", "5"}, "needs the window"},
      {{"--headless", "--stats"}, "needs the window"},
      {{"--headless", "--fullscreen"}, "needs the window"},
      {{"--headless", "--renderer", "software"}, "needs the window"},
      {{"--headless", "--screenshot", "a.png"}, "needs the window"},
      {{"--minutes", "5"}, "for --headless runs"},
      {{"--json"}, "for --headless runs"},
      {{"--runs", "3"}, "for --headless runs"},
      {{"--render-audio", "a.wav"}, "for --headless runs"},
      {{"--continue", "pay"}, "add --autoplay"},
      {{"--shop", "beach"}, "add --autoplay"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    ::testing::internal::CaptureStderr();
    const ParsedOptions parsed = Parse(c.args);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(parsed.exitNow.has_value());
    EXPECT_EQ(*parsed.exitNow, 2);
    const std::string flag = c.args[0] == "--headless" ? c.args[1] : c.args[0];
    EXPECT_NE(said.find(flag), std::string::npos) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << "outside text is escaped";
    // The line and the pointer to --help, nothing more.
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 2) << said;
  }
  // The same flags where they apply.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--headless", "--player-name", "Ada 2", "--seed", "4294967295", "--runs", "3"},
           {"--quit-after", "5", "--stats", "--renderer", "software", "--fullscreen"},
           {"--autoplay", "good", "--continue", "pay", "--shop", "beach"},
           {"--headless", "--continue", "pay"},  // headless always has a player (idle)
           {"--headless", "--social-link", "https://beatsweep.example.org/x", "--leaderboard-url",
            "http://127.0.0.1:8080"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    EXPECT_FALSE(Parse(args).exitNow.has_value());
  }
}

// A run that could not write the trace or the WAV it was asked for used to end with status 0.
TEST(AppOptionsTest, ARunThatCannotWriteItsTraceOrWavExitsNonZero) {
  const std::string exe = BEATSWEEP_EXE;
  const test_support::TempFolder folder("outputs");
  const std::string data = (folder / "data").string();
  const struct {
    const char* flags;
    int status;
  } cases[] = {
      {"--trace /dev/full", 3},
      {"--render-audio /dev/full", 3},
      {"--trace /nonexistent/folder/t.jsonl", 3},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    const std::string command = exe + " --headless --autoplay perfect --minutes 0.05 --data-dir " +
                                data + " " + c.flags + " >/dev/null 2>&1";
    const int rc = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), c.status);
  }
  std::system(("rm -rf " + data).c_str());
}

}  // namespace
