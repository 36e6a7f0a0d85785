#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sound/SoundEngine.h"
#include "platform/sound/SynthRenderer.h"
#include "support/EngineFixture.h"

// Keeps every stem's sound, indexed by the clock sample it belongs to.
class StemRecorder : public platform::sound::StemObserver {
 public:
  struct Track {
    std::vector<float> left, right;  // index: sound sample - base
  };
  int64_t base = 0;
  std::map<std::pair<int, int>, Track> tracks;  // (piece, stem)

  void OnStemAudio(const platform::sound::StemAudio& a) override {
    const int64_t at = a.soundSample - base;
    if (at < 0) return;
    Track& t = tracks[{a.piece, a.stem}];
    const auto end = static_cast<size_t>(at + a.frames);
    if (t.left.size() < end) {
      t.left.resize(end, 0.0f);
      t.right.resize(end, 0.0f);
    }
    std::copy(a.left, a.left + a.frames, t.left.begin() + at);
    std::copy(a.right, a.right + a.frames, t.right.begin() + at);
  }
  // Mean square of the stem over [from, to) (sound samples); silence where nothing was heard.
  double Energy(int piece, int stem, int64_t from, int64_t to) const {
    auto it = tracks.find({piece, stem});
    if (it == tracks.end() || to <= from) return 0;
    double sum = 0;
    for (int64_t s = from; s < to; ++s) {
      const int64_t i = s - base;
      if (i < 0 || static_cast<size_t>(i) >= it->second.left.size()) continue;
      sum += it->second.left[static_cast<size_t>(i)] * it->second.left[static_cast<size_t>(i)] +
             it->second.right[static_cast<size_t>(i)] * it->second.right[static_cast<size_t>(i)];
    }
    return sum / static_cast<double>(2 * (to - from));
  }
  float Sample(int piece, int stem, int64_t soundSample) const {
    auto it = tracks.find({piece, stem});
    const int64_t i = soundSample - base;
    if (it == tracks.end() || i < 0 || static_cast<size_t>(i) >= it->second.left.size())
      return 0.0f;
    return it->second.left[static_cast<size_t>(i)];
  }
};

// A sound engine with the FluidSynth renderer on the default SoundFont, driven like a device:
// Render() advances in buffers of a given size and keeps the mix, indexed so that mix[i] is the
// sound of clock sample i (the renderer's latency taken off).
class RenderFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    engine = std::make_unique<platform::sound::SoundEngine>();
    synth = std::make_unique<platform::sound::SynthRenderer>();
    ASSERT_TRUE(synth->Load())
        << "the music needs the SoundFont of the package timgm6mb-soundfont (scripts/"
           "install-deps.sh installs it)";
    synth->SetStemObserver(&stems);
  }
  void TearDown() override {
    engine.reset();
    synth.reset();
    EngineFixture::TearDown();
  }
  bool LoadShippedBank() {
    const bool ok = engine->LoadBank(platform::sound::SoundEngine::DefaultBankPath());
    engine->SetRenderer(synth.get());
    return ok;
  }
  bool LoadBank(const std::string& json) {
    const bool ok = engine->LoadBankText(json, "test bank");
    engine->SetRenderer(synth.get());
    return ok;
  }
  // Advances `frames` in buffers of `buffer`, delivering callbacks after each.
  void Render(int64_t frames, int64_t buffer = 512) {
    std::vector<float> out(static_cast<size_t>(2 * buffer));
    const int64_t latency = synth->latencyFrames();
    while (frames > 0) {
      const int64_t n = std::min(buffer, frames);
      const int64_t first = engine->clock();
      engine->Advance(n, out.data());
      for (int64_t i = 0; i < n; ++i) {
        const int64_t sound = first + i - latency;
        if (sound < 0) continue;
        if (mixL.size() <= static_cast<size_t>(sound)) {
          mixL.resize(static_cast<size_t>(sound) + 1, 0.0f);
          mixR.resize(static_cast<size_t>(sound) + 1, 0.0f);
        }
        mixL[static_cast<size_t>(sound)] = out[static_cast<size_t>(2 * i)];
        mixR[static_cast<size_t>(sound)] = out[static_cast<size_t>(2 * i + 1)];
      }
      engine->DeliverCallbacks();
      frames -= n;
    }
  }
  int Piece(const char* name) const { return engine->bank().FindPiece(name); }
  int Stem(const char* piece, const char* stem) const {
    const int p = Piece(piece);
    if (p < 0) return -1;
    const auto& stems_ = engine->bank().pieces()[static_cast<size_t>(p)].stems;
    for (size_t s = 0; s < stems_.size(); ++s)
      if (stems_[s].name == stem) return static_cast<int>(s);
    return -1;
  }
  float MixPeak(int64_t from, int64_t to) const {
    float peak = 0;
    for (int64_t i = std::max<int64_t>(from, 0); i < to && static_cast<size_t>(i) < mixL.size();
         ++i)
      peak = std::max(
          {peak, std::fabs(mixL[static_cast<size_t>(i)]), std::fabs(mixR[static_cast<size_t>(i)])});
    return peak;
  }
  // The first sample at or after `from` whose level passes `threshold`, or -1.
  int64_t FirstAbove(int64_t from, int64_t to, float threshold) const {
    for (int64_t i = std::max<int64_t>(from, 0); i < to && static_cast<size_t>(i) < mixL.size();
         ++i)
      if (std::fabs(mixL[static_cast<size_t>(i)]) > threshold ||
          std::fabs(mixR[static_cast<size_t>(i)]) > threshold)
        return i;
    return -1;
  }

  std::unique_ptr<platform::sound::SoundEngine> engine;
  std::unique_ptr<platform::sound::SynthRenderer> synth;
  StemRecorder stems;
  std::vector<float> mixL, mixR;
};
