// beatsweep_loudness: what a rendered mix sounds like to a loudness meter. Reads a WAV file (the
// game's --render-audio output, or any file libsndfile reads) and prints the EBU R128 figures
// that the sound bank is levelled to, and the longest stretch of silence between the first and
// the last sound of the file:
//
//   beatsweep_loudness FILE [--from S] [--to S] [--json]
//   beatsweep_loudness --pieces [--bank FILE] [--soundfont FILE] [--json]
//
//   integrated -17.1 LUFS  true peak -1.6 dBTP  range 3.2 LU  longest silence 0.42 s at 193.10 s
//
// Silence is counted in 10 ms blocks whose RMS, on the louder side, is below -60 dBFS: a held
// note ringing out is sound, the gap after a hard stop is not. --from and --to measure a
// stretch of the file only (seconds from its start).
//
// --pieces measures every piece of the sound bank alone instead, as the game's synthesizer and
// mixer play it with every instrument at its default (full) level and the volumes at 100: a
// piece from its start to the end of its tail, a loop for one pass, an ending as the stop of
// the piece it ends starts it. One line (or JSON object) a piece.
//
// Exit status 0 when everything was measured, 2 for a bad flag, 1 for a file or bank that cannot
// be read (one line says which and why).
#include <ebur128.h>
#include <sndfile.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "platform/sound/SoundBank.h"
#include "platform/sound/SoundEngine.h"
#include "platform/sound/SynthRenderer.h"

namespace {

using platform::sound::SoundBank;
using platform::sound::SoundEngine;

double Db(double linear) {
  return linear > 0 ? 20.0 * std::log10(linear) : -HUGE_VAL;
}

// EBU R128 figures of interleaved float frames fed in order, and the longest silence between
// two sounds (10 ms blocks whose RMS, on the louder side, is below -60 dBFS).
class Meter {
 public:
  Meter(unsigned channels, double rate)
      : channels_(channels),
        rate_(rate),
        state_(ebur128_init(channels, static_cast<unsigned long>(rate),
                            EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK),
               [](ebur128_state* s) { ebur128_destroy(&s); }) {}
  bool ok() const { return state_ != nullptr; }
  int64_t blockFrames() const { return static_cast<int64_t>(rate_ / 100); }

  // `frames` of at most blockFrames(), interleaved.
  void Add(const float* data, int64_t frames) {
    ebur128_add_frames_float(state_.get(), data, static_cast<size_t>(frames));
    double loudest = 0;
    for (unsigned c = 0; c < channels_; ++c) {
      double sum = 0;
      for (int64_t i = 0; i < frames; ++i) {
        const double x = data[static_cast<size_t>(i) * channels_ + c];
        sum += x * x;
      }
      loudest = std::max(loudest, std::sqrt(sum / static_cast<double>(frames)));
    }
    if (loudest >= kSilentRms) {
      if (heard_ && silentSince_ >= 0) {  // a silence counts once sound follows it
        const double len = static_cast<double>(at_ - silentSince_) / rate_;
        if (len > longestSilence_) {
          longestSilence_ = len;
          silenceAt_ = static_cast<double>(silentSince_) / rate_;
        }
      }
      heard_ = true;
      silentSince_ = -1;
    } else if (silentSince_ < 0) {
      silentSince_ = at_;
    }
    at_ += frames;
  }

  // From the start of the first block fed, in seconds.
  void SetOrigin(double seconds) { origin_ = seconds; }

  nlohmann::json Figures() const {
    double integrated = -HUGE_VAL, range = 0, peak = 0;
    if (ebur128_loudness_global(state_.get(), &integrated) != EBUR128_SUCCESS)
      integrated = -HUGE_VAL;
    if (ebur128_loudness_range(state_.get(), &range) != EBUR128_SUCCESS) range = 0;
    for (unsigned c = 0; c < channels_; ++c) {
      double p = 0;
      if (ebur128_true_peak(state_.get(), c, &p) == EBUR128_SUCCESS) peak = std::max(peak, p);
    }
    auto round2 = [](double v) { return std::round(v * 100) / 100; };
    return {{"seconds", round2(static_cast<double>(at_) / rate_)},
            {"integratedLufs", std::isfinite(integrated) ? round2(integrated) : -999.0},
            {"truePeakDbtp", peak > 0 ? round2(Db(peak)) : -999.0},
            {"rangeLu", round2(range)},
            {"longestSilenceSeconds", round2(longestSilence_)},
            {"silenceAtSeconds", round2(origin_ + silenceAt_)}};
  }

 private:
  static constexpr double kSilentRms = 0.001;  // -60 dBFS
  unsigned channels_;
  double rate_;
  std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> state_;
  int64_t at_ = 0;
  int64_t silentSince_ = -1;
  bool heard_ = false;
  double longestSilence_ = 0, silenceAt_ = 0, origin_ = 0;
};

void Print(const std::string& what, const nlohmann::json& f, bool json) {
  if (json) {
    nlohmann::json line = f;
    line["what"] = what;
    std::printf("%s\n", line.dump().c_str());
    return;
  }
  std::printf(
      "%-18s %7.1f s  integrated %6.1f LUFS  true peak %5.1f dBTP  range %4.1f LU  "
      "longest silence %.2f s at %.2f s",
      what.c_str(), f["seconds"].get<double>(), f["integratedLufs"].get<double>(),
      f["truePeakDbtp"].get<double>(), f["rangeLu"].get<double>(),
      f["longestSilenceSeconds"].get<double>(), f["silenceAtSeconds"].get<double>());
  if (f.contains("limitedPercent"))
    std::printf("  limited %.1f %%", f["limitedPercent"].get<double>());
  std::printf("\n");
}

int MeasureFile(const std::string& path, double from, double to, bool json) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info),
                                                   sf_close);
  if (!file) {
    std::fprintf(stderr, "beatsweep_loudness: cannot read \"%s\" (%s): give a WAV file\n",
                 path.c_str(), sf_strerror(nullptr));
    return 1;
  }
  if (info.channels < 1 || info.channels > 8 || info.samplerate < 8000) {
    std::fprintf(stderr,
                 "beatsweep_loudness: \"%s\" has %d channels at %d Hz: give 1 to 8 channels at "
                 "8 kHz or more\n",
                 path.c_str(), info.channels, info.samplerate);
    return 1;
  }
  const auto rate = static_cast<double>(info.samplerate);
  Meter meter(static_cast<unsigned>(info.channels), rate);
  if (!meter.ok()) {
    std::fprintf(stderr, "beatsweep_loudness: the meter could not start (out of memory?)\n");
    return 1;
  }
  const auto first = static_cast<sf_count_t>(from * rate);
  const sf_count_t last =
      to >= 0 ? std::min<sf_count_t>(info.frames, static_cast<sf_count_t>(to * rate)) : info.frames;
  if (first > 0 && (first >= info.frames || sf_seek(file.get(), first, SEEK_SET) < 0)) {
    std::fprintf(stderr, "beatsweep_loudness: \"%s\" is shorter than --from %.2f s\n", path.c_str(),
                 from);
    return 1;
  }
  meter.SetOrigin(static_cast<double>(first) / rate);
  const sf_count_t block = meter.blockFrames();
  std::vector<float> frames(static_cast<size_t>(block) * static_cast<size_t>(info.channels));
  for (sf_count_t at = first; at < last;) {
    const sf_count_t got = sf_readf_float(file.get(), frames.data(), std::min(block, last - at));
    if (got <= 0) break;
    meter.Add(frames.data(), got);
    at += got;
  }
  Print(path, meter.Figures(), json);
  return 0;
}

// Every piece of the bank alone, through the game's own synthesizer and mixer.
int MeasurePieces(const std::string& bankPath, const std::string& soundFont, bool json) {
  std::ifstream in(bankPath);
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json root = nlohmann::json::parse(text.str(), nullptr, false);
  std::vector<std::string> errors;
  const auto bank = SoundBank::Parse(text.str(), bankPath, errors);
  if (!in || root.is_discarded() || !bank || !root.contains("events")) {
    std::fprintf(stderr, "beatsweep_loudness: the bank \"%s\" does not read cleanly%s%s\n",
                 bankPath.c_str(), errors.empty() ? "" : ": ",
                 errors.empty() ? "" : errors.front().c_str());
    return 1;
  }
  // An event that plays each piece, so a piece no event names (an ending) is heard alone too.
  for (const SoundBank::Piece& piece : bank->pieces())
    root["events"].push_back({{"name", "Measure " + piece.name},
                              {"actions", {{{"do", "play"}, {"piece", piece.name}}}}});
  const std::string measuring = root.dump();

  for (const SoundBank::Piece& piece : bank->pieces()) {
    platform::sound::SynthRenderer synth;  // outlives the engine that plays through it
    SoundEngine engine;
    if (!engine.LoadBankText(measuring, bankPath) || !synth.Load(soundFont)) {
      std::fprintf(stderr,
                   "beatsweep_loudness: the synthesizer could not start: check the "
                   "SoundFont (--soundfont)\n");
      return 1;
    }
    engine.SetRenderer(&synth);
    engine.SetClockFromDevice(true);
    engine.Post("Measure " + piece.name, engine::ObjectHandle{});
    Meter meter(2, 48000);
    const int64_t block = meter.blockFrames();
    std::vector<float> frames(static_cast<size_t>(block) * 2);
    // A loop for one pass; anything else to its end and a second of ring-out after.
    const int64_t length = piece.loop ? piece.exitSample : piece.endSample + 48000;
    for (int64_t at = 0; at < length; at += block) {
      const int64_t n = std::min(block, length - at);
      std::fill(frames.begin(), frames.end(), 0.0f);
      engine.Advance(n, frames.data());
      engine.DeliverCallbacks();
      meter.Add(frames.data(), n);
    }
    nlohmann::json figures = meter.Figures();
    // How much of the piece the limiter held down: a few percent catches pile-ups; much more
    // would be heard as pumping.
    figures["limitedPercent"] = std::round(static_cast<double>(synth.stats().limitedFrames) * 1e4 /
                                           static_cast<double>(std::max<int64_t>(length, 1))) /
                                100;
    Print(piece.name, figures, json);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "beatsweep_loudness: EBU R128 loudness, true peak and silences of a WAV file, or "
      "of every piece of the sound bank"};
  std::string path, bank = SoundEngine::DefaultBankPath(), soundFont;
  double from = 0, to = -1;
  bool json = false, pieces = false;
  app.add_option("file", path, "the WAV file to measure");
  app.add_option("--from", from, "start of the stretch to measure, in seconds")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--to", to, "end of the stretch to measure, in seconds (default: the end)")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--pieces", pieces, "measure every piece of the sound bank alone");
  app.add_option("--bank", bank, "the sound bank for --pieces (default: the game's)");
  app.add_option("--soundfont", soundFont, "the SoundFont for --pieces (default: the game's)");
  app.add_flag("--json", json, "print the figures as JSON, one object a line");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  if (pieces == !path.empty()) {
    std::fprintf(stderr, "beatsweep_loudness: give a WAV file or --pieces (see --help)\n");
    return 2;
  }
  return pieces ? MeasurePieces(bank, soundFont, json) : MeasureFile(path, from, to, json);
}
