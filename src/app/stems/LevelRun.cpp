// beatsweep_levels: a seeded headless run (exactly `beatsweep --headless ...`, the same flags)
// that also writes how loud each stem of the music was, second by second, as its mixer heard
// it (StemObserver: after the stem's gain, before the bus effects), and the mix's level:
//
//   beatsweep_levels --levels out.json <the game's flags>
//
// The desktop build plays through the synthesizer (give --render-audio x.wav: the run's WAV
// is written as by beatsweep). The browser build's (compiled for node, tests/web/sound.test.js)
// plays the stems rendered for the page instead, read from --stems-raw DIR (beatsweep_stems
// --decode), through StemPlayback, with the assets from --assets DIR. The two files of one
// seed are the same run heard twice: the node test compares them.
//
// out.json: {"seconds": N, "mix": [dB, ...], "stems": {"<piece>/<stem>": [dB, ...], ...}},
// one figure per second of the clock (mean square of both sides, in dB; -120 for silence).
// "mix" is the browser build's only: the desktop's mix is its WAV.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/run/AppOptions.h"
#include "app/run/GameSession.h"
#include "app/run/HeadlessRunner.h"
#include "common/Trace.h"
#include "platform/sound/FrameSink.h"
#include "platform/sound/SoundEngine.h"
#include "platform/sound/StemObserver.h"

#ifdef __EMSCRIPTEN__
#include "platform/sound/StemClips.h"
#include "platform/sound/StemPlayback.h"
#else
#include "platform/sound/SynthRenderer.h"
#endif

namespace {

constexpr int64_t kSecond = 48000;

// Sums of squares per second of sound samples.
struct Meter {
  std::vector<double> sums;
  void Add(int64_t soundSample, const float* left, const float* right, int64_t frames, int stride) {
    for (int64_t k = 0; k < frames; ++k) {
      const int64_t s = soundSample + k;
      if (s < 0) continue;
      const auto second = static_cast<size_t>(s / kSecond);
      if (sums.size() <= second) sums.resize(second + 1, 0.0);
      const float l = left[k * stride], r = right[k * stride];
      sums[second] += static_cast<double>(l) * l + static_cast<double>(r) * r;
    }
  }
  std::string Json(size_t seconds) const {
    std::string out = "[";
    for (size_t s = 0; s < seconds; ++s) {
      const double ms = s < sums.size() ? sums[s] / (2.0 * kSecond) : 0.0;
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.3f", ms > 1e-12 ? 10.0 * std::log10(ms) : -120.0);
      out += (s ? "," : "") + std::string(buf);
    }
    return out + "]";
  }
};

class StemLevels : public platform::sound::StemObserver {
 public:
  std::map<std::pair<int, int>, Meter> stems;
  void OnStemAudio(const platform::sound::StemAudio& a) override {
    stems[{a.piece, a.stem}].Add(a.soundSample, a.left, a.right, a.frames, 1);
  }
};

class MixLevels : public platform::sound::FrameSink {
 public:
  Meter mix;
  void Write(int64_t soundSample, const float* frames, int64_t count) override {
    mix.Add(soundSample, frames, frames + 1, count, 2);
  }
};

// Takes "--name value" out of args.
std::string TakeOption(std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 1; i + 1 < args.size(); ++i)
    if (args[i] == name) {
      std::string value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return value;
    }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const std::string levelsPath = TakeOption(args, "--levels");
  const std::string stemsRaw = TakeOption(args, "--stems-raw");
  const std::string assets = TakeOption(args, "--assets");
  if (levelsPath.empty()) {
    std::fprintf(stderr, "beatsweep_levels: give --levels out.json (and the game's flags)\n");
    return 2;
  }
  if (!assets.empty()) setenv("BEATSWEEP_ASSET_DIR", assets.c_str(), 1);
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  ParsedOptions parsed = ParseAppOptions(static_cast<int>(argp.size()), argp.data());
  if (parsed.exitNow) return *parsed.exitNow;
  if (!parsed.options.tracePath.empty()) Trace::Open(parsed.options.tracePath.c_str());

  HeadlessRunner runner(parsed.options);
  runner.Begin();
  if (!runner.session().usable()) return 2;  // the data folder said why
  platform::sound::SoundEngine& sound = runner.session().sound();
  StemLevels stems;
  MixLevels mix;
#ifdef __EMSCRIPTEN__
  // The page's renderer on the stems the page would decode.
  platform::sound::StemPlayback playback;
  const platform::sound::SoundBank& bank = sound.bank();
  for (size_t p = 0; p < bank.pieces().size(); ++p)
    for (size_t s = 0; s < bank.pieces()[p].stems.size(); ++s) {
      const std::string name =
          platform::sound::StemClip::FileName(bank, static_cast<int>(p), static_cast<int>(s));
      std::ifstream in(stemsRaw + "/" + name + ".f32", std::ios::binary | std::ios::ate);
      if (!in) {
        std::fprintf(stderr,
                     "beatsweep_levels: no %s in --stems-raw \"%s\": decode the stems "
                     "with beatsweep_stems --decode\n",
                     name.c_str(), stemsRaw.c_str());
        return 2;
      }
      const auto bytes = static_cast<size_t>(in.tellg());
      std::vector<float> frames(bytes / sizeof(float));
      in.seekg(0);
      in.read(reinterpret_cast<char*>(frames.data()), static_cast<std::streamsize>(bytes));
      const size_t n = frames.size() / 2;
      std::vector<float> l(n), r(n);
      for (size_t i = 0; i < n; ++i) {
        l[i] = frames[2 * i];
        r[i] = frames[2 * i + 1];
      }
      platform::sound::StemClip* clip = playback.PrepareClip(
          static_cast<int>(p), static_cast<int>(s), static_cast<int64_t>(n), false);
      // Mono again where the page would decode a mono file (both sides the same).
      clip->Assign(l, r, /*keepStereo=*/false);
    }
  sound.SetRenderer(&playback);
  playback.Adopt(sound.sequencer());
  playback.SetStemObserver(&stems);
  sound.SetFrameSink(&mix);
#else
  auto* synth = dynamic_cast<platform::sound::SynthRenderer*>(sound.renderer());
  if (!synth) {
    std::fprintf(stderr,
                 "beatsweep_levels: no synthesizer in this run: give --render-audio "
                 "x.wav (and install timgm6mb-soundfont)\n");
    return 2;
  }
  synth->SetStemObserver(&stems);
#endif
  while (runner.StepFrame()) {
  }
  // Written before Finish, which takes the sound engine (and its bank) down.
  const auto seconds = static_cast<size_t>(sound.clock() / kSecond);
  std::ofstream out(levelsPath);
  out << "{\"seconds\": " << seconds;
  if (!mix.mix.sums.empty()) out << ", \"mix\": " << mix.mix.Json(seconds);
  out << ", \"stems\": {";
  bool first = true;
  const platform::sound::SoundBank& names = sound.bank();
  for (const auto& [key, meter] : stems.stems) {
    const auto& piece = names.pieces()[static_cast<size_t>(key.first)];
    out << (first ? "" : ", ") << "\"" << piece.name << "/"
        << piece.stems[static_cast<size_t>(key.second)].name << "\": " << meter.Json(seconds);
    first = false;
  }
  out << "}}\n";
  out.close();
  runner.Finish();
  Trace::Close();
  std::printf("beatsweep_levels: %zu s of levels in %s\n", seconds, levelsPath.c_str());
  return out ? 0 : 1;
}
