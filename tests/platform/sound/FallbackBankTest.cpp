#include "platform/sound/FallbackBank.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sound/SoundFixture.h"

using platform::sound::CallbackKind;
using platform::sound::FallbackBank;
using platform::sound::SoundBank;
using platform::sound::SoundEngine;

namespace {

class FallbackBankTest : public SoundFixture {};

// The built-in copy must keep step with assets/sound/bank.json: whatever the game posts, sets or
// switches, and every cue's timing.
TEST_F(FallbackBankTest, TheBuiltInTimingIsTheShippedBanksTiming) {
  std::vector<std::string> errors;
  const auto shipped = SoundBank::LoadFile(SoundEngine::DefaultBankPath(), errors);
  const auto builtIn = SoundBank::Parse(FallbackBank::Json(), "built-in", errors);
  ASSERT_TRUE(shipped && builtIn) << (errors.empty() ? "" : errors.front());

  ASSERT_EQ(builtIn->pieces().size(), shipped->pieces().size());
  for (size_t i = 0; i < shipped->pieces().size(); ++i) {
    const SoundBank::Piece& a = shipped->pieces()[i];
    const SoundBank::Piece& b = builtIn->pieces()[i];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.bus, a.bus);
    EXPECT_EQ(b.tempoMilli, a.tempoMilli);
    EXPECT_EQ(b.beatsPerBar, a.beatsPerBar);
    EXPECT_EQ(b.entrySample, a.entrySample);
    EXPECT_EQ(b.exitSample, a.exitSample);
    EXPECT_EQ(b.endSample, a.endSample);
    EXPECT_EQ(b.loop, a.loop);
    EXPECT_EQ(b.reports, a.reports);
    EXPECT_EQ(b.resumesBusAtExit, a.resumesBusAtExit);
    EXPECT_TRUE(b.stems.empty());
  }
  ASSERT_EQ(builtIn->events().size(), shipped->events().size());
  for (size_t i = 0; i < shipped->events().size(); ++i) {
    const SoundBank::Event& a = shipped->events()[i];
    const SoundBank::Event& b = builtIn->events()[i];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(b.name, a.name);
    ASSERT_EQ(b.actions.size(), a.actions.size());
    for (size_t k = 0; k < a.actions.size(); ++k) {
      EXPECT_EQ(b.actions[k].kind, a.actions[k].kind);
      EXPECT_EQ(b.actions[k].piece, a.actions[k].piece);
      EXPECT_EQ(b.actions[k].bus, a.actions[k].bus);
      EXPECT_EQ(b.actions[k].pieceForState, a.actions[k].pieceForState);
    }
  }
  ASSERT_EQ(builtIn->parameters().size(), shipped->parameters().size());
  for (size_t i = 0; i < shipped->parameters().size(); ++i)
    EXPECT_EQ(builtIn->parameters()[i].name, shipped->parameters()[i].name);
  ASSERT_EQ(builtIn->switches().size(), shipped->switches().size());
  EXPECT_EQ(builtIn->switches()[0].states, shipped->switches()[0].states);
  ASSERT_EQ(builtIn->buses().size(), shipped->buses().size());
  for (size_t i = 0; i < shipped->buses().size(); ++i) {
    EXPECT_EQ(builtIn->buses()[i].name, shipped->buses()[i].name);
    EXPECT_EQ(builtIn->buses()[i].voices, shipped->buses()[i].voices);
  }
}

// A damaged bank file: the error names the file and the fix, and the game's pieces still give
// their beats at their tempos, silently.
TEST_F(FallbackBankTest, ADamagedBankFileLeavesTheBeatRunningOnTheBuiltInTiming) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "beatsweep-damaged-bank.json").string();
  {
    std::ofstream out(path);
    out << R"({"version": 1, "pieces": [ {"name": "Song_1", )";  // cut off mid-file
  }
  SoundEngine engine;
  EXPECT_FALSE(engine.LoadBank(path, FallbackBank::Json()));
  EXPECT_TRUE(engine.hasBank());
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "Sound bank \"" + path + "\""));
  EXPECT_TRUE(LogContains("built-in timing of the bank"));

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
