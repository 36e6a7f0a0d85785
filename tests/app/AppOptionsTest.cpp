#include "app/run/AppOptions.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

ParsedOptions Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "beatsweep");
  std::vector<char*> argv;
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

  const ParsedOptions ok = Parse({"--headless", "--minutes", "600", "--quit-after", "2.5"});
  EXPECT_FALSE(ok.exitNow.has_value());
  EXPECT_DOUBLE_EQ(ok.options.minutes, 600.0);
  EXPECT_DOUBLE_EQ(ok.options.quitAfter, 2.5);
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
