// beatsweep_stems: the bank's music as stems for the browser's page, which has no synthesizer.
// Every stem of every piece is rendered with the desktop's synthesizer as StemClip describes
// (dry, sample for sample from the piece's start) and written as Ogg Opus, which every current
// browser decodes (decodeAudioData): 48 kbit/s for a stereo stem, 29 for a mono one, drums at
// twice that, keep the bank's ~1,700 s of stems at 8.3 MB with every stem's level within 1 dB
// of the synthesizer's, second by second (tests/web/sound.test.js). scripts/web.sh runs it;
// the page packs the folder at /stems.
//
//   beatsweep_stems --out DIR [--soundfont FILE] [--kbps N]
//   beatsweep_stems --decode DIR --out RAW_DIR
//
// --decode reads the .opus files back (libsndfile, as a browser would decode them) into raw
// 32-bit float stereo files (a mono stem on both sides) of the same names with ".f32" added:
// the node test's input.
#include <sndfile.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sound/SoundBank.h"
#include "platform/sound/SoundEngine.h"
#include "platform/sound/StemClips.h"

namespace fs = std::filesystem;
using platform::sound::StemClip;

namespace {

bool WriteOpus(const fs::path& path, const StemClip& clip, int kbps) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = clip.mono() ? 1 : 2;
  info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    std::fprintf(stderr, "beatsweep_stems: cannot write \"%s\" (%s): check the folder\n",
                 path.c_str(), sf_strerror(nullptr));
    return false;
  }
  int mode = SF_BITRATE_MODE_VARIABLE;
  sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof(mode));
  // libsndfile maps the compression level onto Opus's bitrate, 256 kbit/s per channel at 0 down
  // to 6 at 1. A mono stem takes 60 % of a stereo one's rate.
  const double perChannel = clip.mono() ? kbps * 0.6 : kbps / 2.0;
  double level = 1.0 - (perChannel - 6.0) / (256.0 - 6.0);
  sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof(level));
  std::vector<short> frames(static_cast<size_t>(info.channels * clip.frames()));
  for (int64_t i = 0; i < clip.frames(); ++i) {
    if (clip.mono()) {
      frames[static_cast<size_t>(i)] = clip.left[static_cast<size_t>(i)];
    } else {
      frames[static_cast<size_t>(2 * i)] = clip.left[static_cast<size_t>(i)];
      frames[static_cast<size_t>(2 * i + 1)] = clip.right[static_cast<size_t>(i)];
    }
  }
  const bool ok = sf_writef_short(file, frames.data(), clip.frames()) == clip.frames();
  sf_close(file);
  if (!ok) std::fprintf(stderr, "beatsweep_stems: writing \"%s\" failed\n", path.c_str());
  return ok;
}

int Decode(const fs::path& in, const fs::path& out) {
  fs::create_directories(out);
  int count = 0;
  for (const auto& entry : fs::directory_iterator(in)) {
    if (entry.path().extension() != ".opus") continue;
    SF_INFO info{};
    SNDFILE* file = sf_open(entry.path().c_str(), SFM_READ, &info);
    if (!file || info.channels < 1 || info.channels > 2 || info.samplerate != 48000) {
      std::fprintf(stderr, "beatsweep_stems: \"%s\" is no 48 kHz stem: render it again\n",
                   entry.path().c_str());
      if (file) sf_close(file);
      return 1;
    }
    std::vector<float> read(static_cast<size_t>(info.channels * info.frames));
    const sf_count_t got = sf_readf_float(file, read.data(), info.frames);
    sf_close(file);
    std::vector<float> frames(static_cast<size_t>(2 * got));
    for (sf_count_t i = 0; i < got; ++i) {
      const auto k = static_cast<size_t>(i);
      frames[2 * k] = read[info.channels == 2 ? 2 * k : k];
      frames[2 * k + 1] = read[info.channels == 2 ? 2 * k + 1 : k];
    }
    std::ofstream raw(out / (entry.path().filename().string() + ".f32"), std::ios::binary);
    raw.write(reinterpret_cast<const char*>(frames.data()),
              static_cast<std::streamsize>(2 * got * static_cast<sf_count_t>(sizeof(float))));
    ++count;
  }
  std::printf("beatsweep_stems: %d stems decoded into %s\n", count, out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Renders the sound bank's stems for the browser's page"};
  std::string out, soundFont, decode;
  int kbps = 48;
  app.add_option("--out", out, "Folder for the stems")->required();
  app.add_option("--soundfont", soundFont, "General MIDI SoundFont (default: the game's)");
  app.add_option("--kbps", kbps, "Opus bitrate of a stereo stem")->check(CLI::Range(12, 256));
  app.add_option("--decode", decode, "Decode this folder's stems to raw floats in --out");
  CLI11_PARSE(app, argc, argv);
  if (!decode.empty()) return Decode(decode, out);

  std::vector<std::string> errors;
  const std::string bankPath = platform::sound::SoundEngine::DefaultBankPath();
  auto bank = platform::sound::SoundBank::LoadFile(bankPath, errors);
  if (!bank) {
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    std::fprintf(stderr, "beatsweep_stems: the bank \"%s\" cannot be read: fix it first\n",
                 bankPath.c_str());
    return 1;
  }
  fs::create_directories(out);
  double seconds = 0;
  int files = 0;
  for (size_t p = 0; p < bank->pieces().size(); ++p) {
    std::vector<StemClip> clips;
    if (!platform::sound::RenderStemClips(*bank, static_cast<int>(p), soundFont, clips)) return 1;
    for (size_t s = 0; s < clips.size(); ++s) {
      const fs::path path =
          fs::path(out) / StemClip::FileName(*bank, static_cast<int>(p), static_cast<int>(s));
      // Drums at twice the rate: at the lower one Opus loses up to 2.5 dB of a sparse
      // tambourine's strokes in their first second.
      const bool drums = bank->pieces()[p].stems[s].drums;
      if (!WriteOpus(path, clips[s], drums ? 2 * kbps : kbps)) return 1;
      seconds += static_cast<double>(clips[s].frames()) / 48000.0;
      ++files;
    }
  }
  std::printf("beatsweep_stems: %d stems, %.0f s of audio, in %s\n", files, seconds, out.c_str());
  return 0;
}
