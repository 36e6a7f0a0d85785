// The options' volumes in the rendered mix: the game headless, as a --render-audio run renders
// it, with the player's preferences.json in its config folder.
#if defined(BEATSWEEP_HAS_AUDIO_SDL)
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/run/AppOptions.h"
#include "app/run/GameSession.h"
#include "common/ProcessState.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Services.h"
#include "platform/preferences/Preferences.h"
#include "platform/sound/SoundEngine.h"
#include "support/RunFolderFixture.h"

namespace fs = std::filesystem;

namespace {

class VolumeMixTest : public RunFolderFixture {
 protected:
  VolumeMixTest() : RunFolderFixture("volumemix") {}

  // Six seconds of the menu (its theme on the music bus) with a click on the effects bus at
  // 1.5 s and 3.5 s, rendered to a WAV with the given volumes; the mix as interleaved stereo.
  std::vector<float> Render(int music, int effects) {
    const std::string name = std::to_string(music) + "-" + std::to_string(effects);
    const fs::path config = dir / ("config-" + name);
    fs::create_directories(config);
    std::ofstream(config / "preferences.json")
        << "{\"musicVolume\": " << music << ", \"effectsVolume\": " << effects << "}\n";
    AppOptions options;
    options.headless = true;
    options.noIntro = true;
    options.dataDir = (dir / ("data-" + name)).string();
    options.configDir = config.string();
    options.renderAudioPath = (dir / (name + ".wav")).string();
    {
      GameSession session(options);
      session.Start();
      for (int frame = 0; frame < 360; ++frame) {
        if (frame == 90 || frame == 210) session.sound().Post("Play_Click", nullptr);
        session.world().Frame(1.0 / 60.0);
      }
      ProcessState::ResetAll();  // as a new process start: the next render reads its own file
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(options.renderAudioPath.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<float> frames(static_cast<size_t>(info.frames * 2));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    return frames;
  }

  // RMS of a - k * b over the samples from 0.1 s on (after the volumes' first 10 ms ramp).
  static double Rms(const std::vector<float>& a, const std::vector<float>* b = nullptr,
                    double k = 1.0) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = 2 * 4800; i < a.size(); ++i, ++n) {
      const double v = a[i] - (b ? k * (*b)[i] : 0.0);
      sum += v * v;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
  }
};

// Music at half its volume is quieter by the volume curve's gain, (1 / 2)^2 = 0.25, -12.04 dB,
// within 0.1 dB; the effects in the same mix are what they are at full music volume. (The
// effects are compared as "the mix less the same music alone": music at 0 would not do, since
// a silent stem gives its synthesizer channels back sooner and the clicks then take others.)
// Both volumes start from 50 (-12 dB): the mix at full volume sits at the limiter, where the
// sum of two sounds is no longer the sum of their levels.
TEST_F(VolumeMixTest, HalfMusicVolumeIsQuieterByTheCurvesGainAndLeavesTheEffects) {
  const std::vector<float> musicOnly = Render(50, 0);
  const std::vector<float> halfMusicOnly = Render(25, 0);
  const std::vector<float> both = Render(50, 50);
  const std::vector<float> halfMusicAndEffects = Render(25, 50);
  ASSERT_FALSE(musicOnly.empty());
  ASSERT_EQ(musicOnly.size(), halfMusicOnly.size());
  ASSERT_EQ(musicOnly.size(), both.size());
  ASSERT_EQ(musicOnly.size(), halfMusicAndEffects.size());
  ASSERT_GT(Rms(musicOnly), 1e-3) << "the menu theme plays";

  const double expectedDb = 20.0 * std::log10(0.25);  // -12.04
  EXPECT_NEAR(20.0 * std::log10(Rms(halfMusicOnly) / Rms(musicOnly)), expectedDb, 0.1);

  std::vector<float> effects(both.size()), effectsAtHalfMusic(both.size());
  for (size_t i = 0; i < both.size(); ++i) {
    effects[i] = both[i] - musicOnly[i];
    effectsAtHalfMusic[i] = halfMusicAndEffects[i] - halfMusicOnly[i];
  }
  ASSERT_GT(Rms(effects), 1e-4) << "the clicks play";
  EXPECT_LT(Rms(effectsAtHalfMusic, &effects), Rms(effects) * 1e-3);  // below -60 dB
  EXPECT_NEAR(20.0 * std::log10(Rms(effectsAtHalfMusic) / Rms(effects)), 0.0, 0.1);
}

}  // namespace

#endif  // BEATSWEEP_HAS_AUDIO_SDL
