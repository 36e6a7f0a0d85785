#include "platform/sound/SynthChannels.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/sound/SoundEngine.h"
#include "platform/sound/SoundFontSubset.h"
#include "platform/sound/SynthRenderer.h"

using platform::sound::SoundBank;
using platform::sound::SoundFontSubset;
using platform::sound::SynthChannels;

namespace {

struct Played {
  bool drums;
  int program;
  std::set<std::pair<int, int>> notes;  // key, velocity
};

// Every (key, velocity) the bank plays on each program, one owner a program: each owner strikes
// its notes one after the other, 50 ms apart and held 25 ms, and every owner's sound is kept.
std::vector<float> Render(SynthChannels& channels, const std::vector<Played>& played) {
  constexpr int64_t kStep = 2400, kChunk = 480;
  size_t longest = 0;
  for (const Played& p : played) longest = std::max(longest, p.notes.size());
  const int64_t total = static_cast<int64_t>(longest + 20) * kStep;
  std::vector<float> left(static_cast<size_t>(total)), right(static_cast<size_t>(total));
  for (int64_t t = 0; t < total; t += kChunk) {
    if (t % kStep == 0) {
      const size_t n = static_cast<size_t>(t / kStep);
      for (size_t owner = 0; owner < played.size(); ++owner) {
        if (n >= played[owner].notes.size()) continue;
        const auto [key, velocity] = *std::next(played[owner].notes.begin(), static_cast<long>(n));
        // Due on a block start: every owner keeps one channel.
        channels.StartNote(static_cast<int>(owner), played[owner].drums, played[owner].program, t,
                           key, velocity, kStep / 2);
      }
    }
    channels.AdvanceTo(t + kChunk);
    channels.Reclaim();
    for (size_t owner = 0; owner < played.size(); ++owner)
      channels.AddOwned(static_cast<int>(owner), t + SynthChannels::kBlockFrames, kChunk,
                        left.data() + t, right.data() + t);
  }
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// Loading only what the bank plays changes no sample of any note it plays: the shipped bank's
// every program, key and velocity, rendered from the cut and from the whole SoundFont.
TEST(SynthChannelsTest, TheBanksCutOfTheSoundFontSoundsAsTheWholeFont) {
  platform::sound::SoundEngine engine;
  ASSERT_TRUE(engine.LoadBank(platform::sound::SoundEngine::DefaultBankPath()));
  std::vector<Played> played;
  std::vector<SoundFontSubset::Preset> presets;
  for (const SoundBank::Piece& piece : engine.bank().pieces())
    for (const SoundBank::Stem& stem : piece.stems) {
      auto same = std::find_if(played.begin(), played.end(), [&stem](const Played& p) {
        return p.drums == stem.drums && p.program == stem.program;
      });
      if (same == played.end()) same = played.insert(played.end(), {stem.drums, stem.program, {}});
      std::vector<uint16_t> notes;
      for (const SoundBank::Note& note : stem.notes) {
        same->notes.insert({note.key, note.velocity});
        notes.push_back(SoundFontSubset::Note(note.key, note.velocity));
      }
      presets.push_back({stem.drums ? 128 : 0, stem.program, notes});
    }
  ASSERT_GE(played.size(), 10u);

  const std::string font = platform::sound::SynthRenderer::DefaultSoundFont();
  SoundFontSubset directory;
  std::string why;
  ASSERT_TRUE(directory.Open(font, why))
      << "the shipped SoundFont must be one the cutter follows: " << why;
  EXPECT_LT(directory.Cut(presets, why).size(), 1u << 20) << "the bank's cut is under 1 MB";

  SynthChannels cut, whole;
  ASSERT_TRUE(cut.Load(font, ""));
  ASSERT_TRUE(whole.Load(font, ""));
  ASSERT_TRUE(cut.UsePresets(presets));
  ASSERT_TRUE(whole.UsePresets({}));
  const std::vector<float> fromCut = Render(cut, played);
  const std::vector<float> fromWhole = Render(whole, played);
  double energy = 0;
  for (float v : fromWhole) energy += static_cast<double>(v) * v;
  EXPECT_GT(energy, 1.0) << "the notes sound";
  ASSERT_EQ(fromCut.size(), fromWhole.size());
  size_t differ = 0;
  for (size_t i = 0; i < fromCut.size(); ++i) differ += fromCut[i] != fromWhole[i];
  EXPECT_EQ(differ, 0u) << "of " << fromCut.size() << " samples";
}

}  // namespace
