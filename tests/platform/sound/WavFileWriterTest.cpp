#include "platform/sound/WavFileWriter.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sound/RenderFixture.h"
#include "support/TempFolder.h"

using platform::sound::CallbackInfo;
using platform::sound::CallbackKind;
using platform::sound::WavFileWriter;

namespace {

std::vector<float> ReadWav(const std::string& path, SF_INFO& info) {
  info = SF_INFO{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<float> frames(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  return frames;
}

class WavFileWriterTest : public RenderFixture {
 protected:
  std::string Temp(const char* name) const { return (folder_ / name).string(); }
  test_support::TempFolder folder_{"wav"};
};

// The headless run's path: the null output's frames render on the main thread into the file,
// frame n of the file being the sound of clock sample n, so a kick on every beat starts at the
// same small distance after each beat callback's sample.
TEST_F(WavFileWriterTest, APumpedRunWritesTheMixLinedUpWithTheCallbacks) {
  ASSERT_TRUE(LoadBank(R"({"version": 1, "buses": [{"name": "Songs"}],
    "pieces": [{"name": "Kicks", "bus": "Songs", "tempo": 118, "beatsPerBar": 4,
                "exitCueBeats": 64, "stems": [{"name": "Kick", "drums": true,
                "notes": [[0, 36, 1, 110], [4, 36, 1, 110], [8, 36, 1, 110], [12, 36, 1, 110]]}]}],
    "events": [{"name": "Kicks", "actions": [{"do": "play", "piece": "Kicks"}]}]})"));
  const std::string path = Temp("beatsweep-wav-test.wav");
  WavFileWriter wav;
  ASSERT_TRUE(wav.Open(path));
  engine->SetFrameSink(&wav);
  engine->AttachTo(world());
  std::vector<int64_t> beats;
  engine->Post(
      "Kicks", nullptr, 256,
      [&](CallbackKind, const CallbackInfo& info) { beats.push_back(info.sample); }, "kicks");
  StepSeconds(5.0);
  engine->SetFrameSink(nullptr);
  wav.Close();
  // The file holds everything rendered, less the renderer's latency at its start.
  EXPECT_EQ(wav.framesWritten(), engine->clock() - synth->latencyFrames());

  SF_INFO info;
  const std::vector<float> frames = ReadWav(path, info);
  ASSERT_EQ(info.samplerate, 48000);
  ASSERT_EQ(info.channels, 2);
  ASSERT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
  ASSERT_EQ(info.frames, wav.framesWritten());
  ASSERT_GE(beats.size(), 8u);
  beats.pop_back();
  std::vector<int64_t> onsets;
  for (int64_t beat : beats) {
    int64_t at = -1;
    for (int64_t i = std::max<int64_t>(0, beat - 48); i < beat + 480 && at < 0; ++i)
      if (std::fabs(frames[static_cast<size_t>(2 * i)]) > 1e-3f) at = i;
    ASSERT_GE(at, beat) << "nothing before the beat";
    onsets.push_back(at - beat);
  }
  for (int64_t d : onsets) {
    EXPECT_LT(d, 48);  // within 1 ms
    EXPECT_NEAR(static_cast<double>(d), static_cast<double>(onsets.front()), 1.0);
  }
  std::filesystem::remove(path);
}

TEST_F(WavFileWriterTest, AnUnwritablePathIsLoggedAndTheRunGoesOn) {
  WavFileWriter wav;
  EXPECT_FALSE(wav.Open("/nonexistent/folder/mix.wav"));
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error,
                                    "Cannot write the mix to \"/nonexistent/folder/mix.wav\""));
  const float frames[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  wav.Write(0, frames, 2);  // ignored, nothing breaks
  EXPECT_EQ(wav.framesWritten(), 0);
}

// The file, byte for byte: a RIFF/WAVE with a format chunk (IEEE float, 2 channels, 48 kHz,
// 384,000 bytes a second, 8 bytes a frame, 32 bits), a fact chunk (2 frames) and the data,
// little-endian floats. Nothing that depends on when it was written (no PEAK chunk, whose time
// stamp made two renders of the same run differ).
TEST_F(WavFileWriterTest, TheFileIsTheSameBytesWheneverItIsWritten) {
  const std::string path = Temp("beatsweep-wav-golden.wav");
  {
    WavFileWriter wav;
    ASSERT_TRUE(wav.Open(path));
    const float frames[4] = {0.5f, -0.25f, 1.0f, 0.0f};
    wav.Write(0, frames, 2);
    wav.Close();
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> bytes(256);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  std::filesystem::remove(path);
  const std::vector<unsigned char> golden = {'R',  'I',  'F',  'F',  96, 0, 0,    0,    'W', 'A',
                                             'V',  'E',  //
                                             'f',  'm',  't',  ' ',  16, 0, 0,    0,    3,   0,
                                             2,    0,    0x80, 0xbb, 0,  0,           //
                                             0x00, 0xdc, 0x05, 0x00, 8,  0, 32,   0,  //
                                             'f',  'a',  'c',  't',  4,  0, 0,    0,    2,   0,
                                             0,    0,  //
                                             'P',  'A',  'D',  ' ',  24, 0, 0,    0,    0,   0,
                                             0,    0,    0,    0,    0,  0, 0,    0,    0,   0,  //
                                             0,    0,    0,    0,    0,  0, 0,    0,    0,   0,
                                             0,    0,                                 //
                                             'd',  'a',  't',  'a',  16, 0, 0,    0,  //
                                             0,    0,    0,    0x3f, 0,  0, 0x80, 0xbe, 0,   0,
                                             0x80, 0x3f, 0,    0,    0,  0};  // 0.5 -0.25 1 0
  EXPECT_EQ(bytes, golden);
}

}  // namespace
