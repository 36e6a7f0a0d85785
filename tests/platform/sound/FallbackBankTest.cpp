#include "platform/sound/FallbackBank.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sound/SoundFixture.h"
#include "support/TempFolder.h"

using platform::sound::CallbackKind;
using platform::sound::FallbackBank;
using platform::sound::SoundBank;
using platform::sound::SoundEngine;

namespace {

class FallbackBankTest : public SoundFixture {};

// The built-in copy is the shipped file, byte for byte, and it is a bank the engine takes.
TEST_F(FallbackBankTest, TheBuiltInCopyIsTheShippedBankFile) {
  std::ifstream in(SoundEngine::DefaultBankPath(), std::ios::binary);
  ASSERT_TRUE(in) << SoundEngine::DefaultBankPath();
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), 1000u);
  EXPECT_TRUE(FallbackBank::Json() == file);  // not EXPECT_EQ: a failure would print 180 KB

  std::vector<std::string> errors;
  const auto builtIn = SoundBank::Parse(FallbackBank::Json(), "built-in", errors);
  ASSERT_TRUE(builtIn) << (errors.empty() ? "" : errors.front());
  EXPECT_GE(builtIn->FindEvent("Song_1"), 0);
}

// A damaged bank file: the error names the file and the fix, and the game's pieces still give
// their beats at their tempos, from the built-in copy.
TEST_F(FallbackBankTest, ADamagedBankFileLeavesTheBeatRunningOnTheBuiltInCopy) {
  const test_support::TempFolder folder("damaged-bank");
  const std::string path = (folder / "bank.json").string();
  {
    std::ofstream out(path);
    out << R"({"version": 1, "pieces": [ {"name": "Song_1", )";  // cut off mid-file
  }
  SoundEngine engine;
  EXPECT_FALSE(engine.LoadBank(path, FallbackBank::Json()));
  EXPECT_TRUE(engine.hasBank());
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "Sound bank \"" + path + "\""));
  EXPECT_TRUE(LogContains("built-in copy of the bank"));

  std::vector<int64_t> beats;
  engine.Post(
      "Song_1", nullptr, platform::sound::kMusicSyncMask,
      [&](CallbackKind kind, const platform::sound::CallbackInfo& info) {
        if (kind == CallbackKind::Beat) beats.push_back(info.sample);
      },
      "MusicController1");
  for (int i = 0; i < 120; ++i) engine.Pump(1.0 / 60.0);  // 2 s
  ASSERT_EQ(beats.size(), 4u);                            // 100 beats a minute: 0, 0.6, 1.2, 1.8 s
  EXPECT_EQ(beats[1], 28800);
  EXPECT_EQ(engine.parameter("Bass_Volume"), 100.0f);
  std::filesystem::remove(path);
}

}  // namespace
