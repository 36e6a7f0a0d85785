#include "platform/sound/SynthRenderer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sound/RenderFixture.h"
#include "support/TempFolder.h"

using platform::sound::CallbackInfo;
using platform::sound::CallbackKind;
using platform::sound::SynthRenderer;

namespace {

// A kick on every beat and a bass note on the second sixteenth of every beat, at `tempo`.
std::string PulseBank(const std::string& tempo) {
  return R"({"version": 1, "parameters": [{"name": "V"}], "buses": [{"name": "Songs"}],
    "pieces": [{"name": "Pulse", "bus": "Songs", "tempo": )" +
         tempo + R"(, "beatsPerBar": 4, "exitCueBeats": 64, "tailBeats": 2,
      "stems": [{"name": "Kick", "drums": true,
                 "notes": [[0, 36, 1, 110], [4, 36, 1, 110], [8, 36, 1, 110], [12, 36, 1, 110]]},
                {"name": "Bass", "program": 33,
                 "notes": [[1, 40, 1, 100], [5, 43, 1, 100], [9, 45, 1, 100], [13, 47, 1, 100]]}]}],
    "events": [{"name": "Pulse", "actions": [{"do": "play", "piece": "Pulse"}]}]})";
}

class SynthRendererTest : public RenderFixture {
 protected:
  // Beat callbacks of a posted piece, by sample.
  std::vector<int64_t> beats;
  platform::sound::SoundCallback BeatRecorder() {
    return [this](CallbackKind kind, const CallbackInfo& info) {
      if (kind == CallbackKind::Beat) beats.push_back(info.sample);
    };
  }
  double StemEnergy(const char* piece, const char* stem, int64_t from, int64_t to) const {
    return stems.Energy(Piece(piece), Stem(piece, stem), from, to);
  }
};

// FluidSynth starts notes only at its 64-frame blocks; the renderer's delays must bring every
// stroke out on its own sample, whatever the tempo's phase against the blocks and whatever the
// size of the buffers: each kick is the same waveform at the same distance from its beat.
TEST_F(SynthRendererTest, EveryNoteStartsOnItsSampleWhateverTheTempoAndTheBufferSize) {
  for (const char* tempo : {"100", "118", "132", "93.7"}) {
    for (int64_t buffer : {256, 441, 512, 1024}) {
      SCOPED_TRACE(std::string("tempo ") + tempo + ", buffer " + std::to_string(buffer));
      beats.clear();
      mixL.clear();
      mixR.clear();
      stems.tracks.clear();
      ASSERT_TRUE(LoadBank(PulseBank(tempo)));
      Render(1000 + buffer / 3);  // an arbitrary phase against the synthesizer's blocks
      engine->Post("Pulse", nullptr, 256, BeatRecorder(), "pulse");
      Render(48000 * 7 / 2, buffer);
      ASSERT_GE(beats.size(), 6u);
      beats.pop_back();  // the last may not have its whole stroke rendered yet

      const int kick = Stem("Pulse", "Kick");
      auto kickAt = [&](int64_t s) { return stems.Sample(Piece("Pulse"), kick, s); };
      // Where the first stroke starts, against its beat: the kick sample's own lead-in.
      int64_t onset = -1;
      float peak = 0;
      for (int64_t i = 0; i < 2400; ++i) {
        if (onset < 0 && std::fabs(kickAt(beats[0] + i)) > 1e-3f) onset = i;
        peak = std::max(peak, std::fabs(kickAt(beats[0] + i)));
      }
      ASSERT_GE(onset, 0);
      EXPECT_LT(onset, 48) << "under 1 ms";
      for (size_t k = 1; k < beats.size(); ++k) {
        // Quiet just before the beat (the last stroke's tail at most), and the stroke lines up
        // with the first one at lag 0, not a frame either way.
        float before = 0;
        for (int64_t i = -48; i < 0; ++i)
          before = std::max(before, std::fabs(kickAt(beats[k] + i)));
        ASSERT_LT(before, 0.05f * peak) << "beat " << k;
        int bestLag = 0;
        double best = -1;
        for (int lag = -32; lag <= 32; ++lag) {
          double c = 0;
          for (int64_t i = 0; i < 400; ++i) c += kickAt(beats[k] + lag + i) * kickAt(beats[0] + i);
          if (c > best) {
            best = c;
            bestLag = lag;
          }
        }
        ASSERT_EQ(bestLag, 0) << "beat " << k;
      }
      EXPECT_EQ(synth->stats().shiftedNotes, 0u);
      EXPECT_EQ(synth->stats().droppedNotes, 0u);
    }
  }
}

// A miss cuts the instrument: after a 10 ms ramp its stem is exactly silent, and a hit brings it
// back. Neither edge clicks: the ramp moves no faster than the bass itself does.
TEST_F(SynthRendererTest, AnInstrumentAtZeroIsSilentAndComesBackWithoutAClick) {
  ASSERT_TRUE(LoadShippedBank());
  engine->Post("Song_1", nullptr);
  Render(48000 * 3);
  const int64_t cut = engine->clock();
  engine->SetParameter("Bass_Volume", 0);
  Render(48000 * 3);
  const int64_t back = engine->clock();
  engine->SetParameter("Bass_Volume", 100);
  Render(48000 * 3);

  const int piece = Piece("Song_1"), bass = Stem("Song_1", "Song_1_Bass");
  EXPECT_GT(StemEnergy("Song_1", "Song_1_Bass", cut - 48000, cut), 1e-5);
  EXPECT_EQ(StemEnergy("Song_1", "Song_1_Bass", cut + SynthRenderer::kRampFrames + 1, back), 0.0);
  EXPECT_GT(StemEnergy("Song_1", "Song_1_Bass", back + SynthRenderer::kRampFrames, back + 96000),
            1e-5);
  // The other instruments play on untouched.
  EXPECT_GT(StemEnergy("Song_1", "Song_1_Drums", cut + 4800, back), 1e-5);

  auto steepest = [&](int64_t from, int64_t to) {
    float m = 0;
    for (int64_t s = from; s < to; ++s)
      m = std::max(m, std::fabs(stems.Sample(piece, bass, s + 1) - stems.Sample(piece, bass, s)));
    return m;
  };
  const float playing = steepest(cut - 48000, cut);
  EXPECT_LE(steepest(cut - 80, cut + SynthRenderer::kRampFrames + 10), 1.05f * playing);
  EXPECT_LE(steepest(back - 80, back + SynthRenderer::kRampFrames + 10), 1.05f * playing);
}

// "Power_Up" darkens the songs in proportion: the higher half of the spectrum (measured by the
// energy of the signal's first difference, which rises with frequency) falls step by step as
// the parameter goes down, and the sweep glides rather than jumps.
TEST_F(SynthRendererTest, PowerUpSweepsALowPassOverTheSongsInProportion) {
  auto brightness = [&](int64_t from, int64_t to) {
    double all = 0, edge = 0;
    for (int64_t i = from + 1; i < to; ++i) {
      const double x = mixL[static_cast<size_t>(i)], d = x - mixL[static_cast<size_t>(i - 1)];
      all += x * x;
      edge += d * d;
    }
    return edge / std::max(all, 1e-12);
  };
  std::vector<double> measured;
  for (float power : {100.0f, 75.0f, 50.0f, 25.0f, 0.0f}) {
    SCOPED_TRACE("Power_Up " + std::to_string(power));
    mixL.clear();
    mixR.clear();
    ASSERT_TRUE(LoadShippedBank());
    const int64_t start = engine->clock();
    engine->Post("Song_1", nullptr);
    engine->SetParameter("Power_Up", power);
    Render(48000 * 4);
    measured.push_back(brightness(start + 48000, start + 48000 * 4));
  }
  for (size_t i = 1; i < measured.size(); ++i)
    EXPECT_LT(measured[i], 0.8 * measured[i - 1]) << "step " << i;
  EXPECT_LT(measured.back(), 0.05 * measured.front());

  // The glide: 100 -> 0 takes the cutoff from 22 kHz to 300 Hz over about 60 ms (time constant).
  EXPECT_NEAR(SynthRenderer::LowPassCutoff(100), 22000.0f, 1.0f);
  EXPECT_NEAR(SynthRenderer::LowPassCutoff(50), 2569.0f, 2.0f);
  EXPECT_NEAR(SynthRenderer::LowPassCutoff(0), 300.0f, 0.1f);
  mixL.clear();
  mixR.clear();
  ASSERT_TRUE(LoadShippedBank());
  engine->Post("Song_1", nullptr);
  Render(48000 * 2);
  const int64_t at = engine->clock();
  engine->SetParameter("Power_Up", 0);
  Render(48000);
  const double early = brightness(at, at + 960), late = brightness(at + 14400, at + 24000);
  const double before = brightness(at - 24000, at);
  EXPECT_GT(early, 3 * late);
  EXPECT_LT(late, 0.1 * before);
}

// The game's pause: "Pause_Songs" holds the piece; the resume plays the count-in and, at its exit,
// "Resume_Songs". In between the mix is silent; afterwards every instrument plays exactly what an
// unpaused run played at the same place in the piece.
TEST_F(SynthRendererTest, PauseIsSilentAndThePieceContinuesWhereItStoppedAfterTheCountIn) {
  // The reference: 14 s of the piece without a pause.
  ASSERT_TRUE(LoadShippedBank());
  const int64_t refStart = engine->clock();
  engine->Post("Song_1", nullptr);
  Render(48000 * 14);
  const StemRecorder reference = stems;

  stems.tracks.clear();
  mixL.clear();
  mixR.clear();
  ASSERT_TRUE(LoadShippedBank());
  const int64_t start = engine->clock();
  engine->Post("Song_1", nullptr);
  Render(48000 * 5 + 123);
  const int64_t pausedAt = engine->clock();
  engine->Post("Pause_Songs", nullptr);
  Render(48000 * 2);
  const int64_t countInAt = engine->clock();
  int64_t resumedAt = -1;
  engine->SetSwitch("Song", "Song_1");
  engine->Post(
      "Play_Countdown", nullptr, 2048,
      [&](CallbackKind kind, const CallbackInfo& info) {
        if (kind != CallbackKind::Exit) return;
        resumedAt = info.sample;
        engine->Post("Resume_Songs", nullptr);
      },
      "countdown");
  Render(48000 * 9);
  ASSERT_GT(resumedAt, countInAt);

  // Silent from the end of the 10 ms fade to the count-in.
  EXPECT_EQ(MixPeak(pausedAt + SynthRenderer::kRampFrames + 1, countInAt), 0.0f);
  EXPECT_GT(MixPeak(countInAt, resumedAt), 0.01f);  // the count-in's sticks

  // The resumed piece lags the reference by the time it was held: the pause and the count-in,
  // whose exit cue resumed it on that very sample.
  const int64_t held = engine->playing("Songs")->position - (engine->clock() - start);
  ASSERT_LT(held, 0);
  const int64_t lag = -held;
  const int piece = Piece("Song_1");
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(
        engine->bank().pieces()[static_cast<size_t>(piece)].stems[static_cast<size_t>(s)].name);
    // Notes struck before the pause may ring on in the reference; from 2 s after the resume
    // every sound comes from notes played after it. What may differ is where a drum's last
    // stroke is cut by its next one (within one synthesizer block, when the two sit on
    // channels of different delays): about 0.2 % of the drums' level.
    double diff = 0, energy = 0;
    for (int64_t p = 48000 * 7; p < 48000 * 11; ++p) {
      const float want = reference.Sample(piece, s, refStart + p);
      diff += std::fabs(stems.Sample(piece, s, start + p + lag) - want);
      energy += std::fabs(want);
    }
    EXPECT_GT(energy, 0.0);
    EXPECT_LT(diff, 1e-2 * energy);
  }
}

// No sample leaves above full scale, however much sounds at once: the limiter holds the mix at
// -1 dBFS.
TEST_F(SynthRendererTest, NoSampleLeavesAboveFullScale) {
  // Eight stems of the same loud chord, each 24 dB hotter than played.
  std::string stemsJson;
  for (int s = 0; s < 8; ++s)
    stemsJson += std::string(s ? "," : "") + R"({"name": "Wall)" + std::to_string(s) +
                 R"(", "program": 30, "gainDb": 24,
       "notes": [[0, 40, 16, 127], [0, 47, 16, 127], [0, 52, 16, 127], [0, 28, 16, 127]]})";
  ASSERT_TRUE(LoadBank(R"({"version": 1, "buses": [{"name": "Songs"}],
    "pieces": [{"name": "Wall", "bus": "Songs", "tempo": 120, "beatsPerBar": 4,
                "exitCueBeats": 16, "stems": [)" +
                       stemsJson + R"(]}],
    "events": [{"name": "Wall", "actions": [{"do": "play", "piece": "Wall"}]}]})"));
  engine->Post("Wall", nullptr);
  Render(48000 * 4);
  EXPECT_GT(synth->stats().limitedFrames, 0);
  EXPECT_LE(MixPeak(0, 48000 * 4), SynthRenderer::kLimitThreshold + 1e-6f);

  // The shipped bank at its busiest: the fastest piece, the menu loop and clicks at once.
  mixL.clear();
  mixR.clear();
  ASSERT_TRUE(LoadShippedBank());
  engine->Post("Song_3", nullptr);
  engine->Post("Play_Menu", nullptr);
  for (int i = 0; i < 20; ++i) {
    engine->Post("Play_Click", nullptr);
    Render(4800);
  }
  EXPECT_LE(MixPeak(0, engine->clock()), 1.0f);
  EXPECT_LE(synth->stats().peak, SynthRenderer::kLimitThreshold + 1e-6f);
}

// No SoundFont, or a file that is not one: one error line that names the fix, and an engine that
// keeps its clock and its callbacks with a renderer that adds nothing.
TEST_F(SynthRendererTest, AMissingOrDamagedSoundFontIsLoggedAndLeavesSilence) {
  const test_support::TempFolder folder("junk-sf2");
  const std::string junk = (folder / "junk.sf2").string();
  {
    std::ofstream out(junk, std::ios::binary);
    out << "RIFF this is not a SoundFont at all";
  }
  for (const std::string& path : {std::string("/nonexistent/none.sf2"), junk}) {
    SCOPED_TRACE(path);
    engine::Log::ClearCaptured();
    SynthRenderer broken;
    EXPECT_FALSE(broken.Load(path));
    EXPECT_FALSE(broken.loaded());
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "SoundFont \"" + path + "\""));
    EXPECT_TRUE(LogContains("timgm6mb-soundfont"));

    ASSERT_TRUE(engine->LoadBankText(PulseBank("120"), "test bank"));
    engine->SetRenderer(&broken);
    beats.clear();
    engine->Post("Pulse", nullptr, 256, BeatRecorder(), "pulse");
    std::vector<float> out(2 * 512, 1.0f);
    bool silent = true;
    for (int i = 0; i < 200; ++i) {
      engine->Advance(512, out.data());
      engine->DeliverCallbacks();
      for (float v : out) silent = silent && v == 0.0f;
    }
    EXPECT_TRUE(silent);
    EXPECT_EQ(beats.size(), 5u);  // 102400 samples at 24000 a beat
    engine->SetRenderer(nullptr);
  }
  std::filesystem::remove(junk);
}

// What is wrong with a SoundFont that is not one, said in one line of our own: a folder or a
// pipe is not "not found", and a file with a SoundFont's header but not its body reaches the
// synthesizer, whose readers' GLib messages join that line instead of going to stderr.
TEST_F(SynthRendererTest, EachKindOfBadSoundFontIsOneLineSayingWhatItIs) {
  std::string dir = (std::filesystem::temp_directory_path() / "beatsweep-sf2-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::filesystem::path folder = dir;
  ASSERT_EQ(::mkfifo((folder / "pipe.sf2").c_str(), 0600), 0);
  std::string body = "sfbk" + std::string(5000, '\x5a');
  const uint32_t n = static_cast<uint32_t>(body.size());
  std::string riff = "RIFF";
  for (int shift = 0; shift < 32; shift += 8) riff += static_cast<char>((n >> shift) & 0xFF);
  std::ofstream(folder / "fake.sf2", std::ios::binary) << riff + body;
  std::ofstream(folder / "cut.sf2", std::ios::binary) << riff + body.substr(0, 100);
  const struct {
    std::filesystem::path path;
    const char* says;
  } cases[] = {
      {folder, "is a folder, not a SoundFont file"},
      {folder / "pipe.sf2", "is not a regular file"},
      {folder / "cut.sf2", "is cut short: its header promises 5012 bytes and the file has 108"},
      {folder / "fake.sf2", "could not be loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    engine::Log::ClearCaptured();
    ::testing::internal::CaptureStderr();
    SynthRenderer broken;
    EXPECT_FALSE(broken.Load(c.path.string()));
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(engine::Log::Captured().size(), 1u);
    EXPECT_TRUE(LogContains(c.says));
    EXPECT_EQ(stderrText, "") << "nothing past our log";
  }
  std::filesystem::remove_all(folder);
}

// A stem asking for a program the SoundFont lacks still plays, on program 0, and says so.
TEST_F(SynthRendererTest, AMissingProgramFallsBackToTheFirstWithAWarning) {
  std::string bank = PulseBank("120");
  const std::string from = R"("name": "Kick", "drums": true,)";
  bank.replace(bank.find(from), from.size(), R"("name": "Kick", "drums": true, "program": 99,)");
  ASSERT_TRUE(LoadBank(bank));
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "has no drum kit 99"));
  engine->Post("Pulse", nullptr);
  Render(48000);
  EXPECT_GT(StemEnergy("Pulse", "Kick", 0, 48000), 1e-6);
}

}  // namespace
