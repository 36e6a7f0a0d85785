#include "platform/sound/StemPlayback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/sound/RenderFixture.h"
#include "platform/sound/StemClips.h"

using platform::sound::CallbackInfo;
using platform::sound::CallbackKind;
using platform::sound::SoundBank;
using platform::sound::SoundEngine;
using platform::sound::StemClip;
using platform::sound::StemPlayback;

namespace {

// The clips of the shipped bank's pieces these tests play, rendered once for the whole suite.
const std::vector<std::vector<StemClip>>& ShippedClips(const SoundBank& bank) {
  static std::vector<std::vector<StemClip>> clips;
  if (!clips.empty()) return clips;
  clips.resize(bank.pieces().size());
  for (const char* name : {"Song_1", "CountIn_1", "Menu_Theme", "Ending_1"}) {
    const int p = bank.FindPiece(name);
    EXPECT_TRUE(platform::sound::RenderStemClips(bank, p, "", clips[static_cast<size_t>(p)]));
  }
  return clips;
}

// The same script played through the synthesizer and through the clips: the stems' levels per
// second (dB, by piece and stem), the mix's, and the beat callbacks' samples.
struct Heard {
  std::map<std::pair<int, int>, std::vector<double>> stemDb;
  std::vector<double> mixDb;
  std::vector<int64_t> beats;  // from the run's start
};

double Db(double meanSquare) {
  return 10.0 * std::log10(std::max(meanSquare, 1e-12));
}

class StemPlaybackTest : public RenderFixture {
 protected:
  // Plays `script` (called with the clock after each 512-frame buffer) for `seconds`.
  Heard Play(bool fromClips, int seconds, const std::function<void(int64_t)>& script) {
    stems.tracks.clear();
    mixL.clear();
    mixR.clear();
    Heard heard;
    EXPECT_TRUE(engine->LoadBank(SoundEngine::DefaultBankPath()));
    playback = std::make_unique<StemPlayback>();
    if (fromClips) {
      playback->SetClips(ShippedClips(engine->bank()));
      playback->SetStemObserver(&stems);
      engine->SetRenderer(playback.get());
    } else {
      engine->SetRenderer(synth.get());
    }
    stems.base = engine->clock();
    const int64_t start = engine->clock();
    engine->Post(
        "Play_Menu", nullptr, 256,
        [&](CallbackKind, const CallbackInfo& info) { heard.beats.push_back(info.sample - start); },
        "menu");
    for (int64_t at = 0; at < seconds * 48000; at += 512) {
      script(at);
      Render(512);
    }
    for (const auto& [key, track] : stems.tracks) {
      auto& db = heard.stemDb[key];
      for (int s = 0; s < seconds; ++s)
        db.push_back(
            Db(stems.Energy(key.first, key.second, start + s * 48000, start + (s + 1) * 48000)));
    }
    for (int s = 0; s < seconds; ++s) {
      double sum = 0;
      for (int64_t i = start + s * 48000; i < start + (s + 1) * 48000; ++i)
        if (i >= 0 && static_cast<size_t>(i) < mixL.size())
          sum += mixL[static_cast<size_t>(i)] * mixL[static_cast<size_t>(i)] +
                 mixR[static_cast<size_t>(i)] * mixR[static_cast<size_t>(i)];
      heard.mixDb.push_back(Db(sum / 96000.0));
    }
    engine->SetRenderer(nullptr);
    return heard;
  }

  // Within 1 dB wherever either side is above -60 dBFS; silent where the other is. Second
  // `skip` (if any) is not compared.
  static void ExpectSameLevels(const std::vector<double>& want, const std::vector<double>& got,
                               const std::string& what, size_t skip = SIZE_MAX) {
    ASSERT_EQ(want.size(), got.size()) << what;
    for (size_t s = 0; s < want.size(); ++s) {
      if (s == skip || (want[s] < -60 && got[s] < -60)) continue;
      EXPECT_NEAR(got[s], want[s], 1.0) << what << ", second " << s;
    }
  }

  std::unique_ptr<StemPlayback> playback;
};

// The menu's loop over three passes (its ring carried into each new pass), then a song with
// its instruments moving, the power-up's low-pass, a pause and the count-in that resumes it,
// and the song's stop, which plays its ending: every stem and the mix at the synthesizer's
// level, second by second, and the beats on the same samples.
TEST_F(StemPlaybackTest, EveryStemAndTheMixSoundAsTheSynthesizerPlaysThem) {
  // Called at the start of each 512-frame buffer: each change lands in the buffer that holds
  // its moment.
  auto script = [this](int64_t at) {
    const int64_t s = 48000;
    auto when = [at](int64_t t) { return at <= t && t < at + 512; };
    if (when(40 * s)) {
      engine->Post("Stop_Menu", nullptr);
      engine->Post("Song_1", nullptr);
    }
    if (when(45 * s)) engine->SetParameter("Bass_Volume", 40);
    if (when(47 * s)) engine->SetParameter("Drums_Volume", 0);
    if (when(48 * s)) engine->SetParameter("Power_Up", 20);
    if (when(50 * s)) {
      engine->SetParameter("Bass_Volume", 100);
      engine->SetParameter("Drums_Volume", 100);
      engine->SetParameter("Power_Up", 100);
    }
    if (when(52 * s + 512 * 7)) engine->Post("Pause_Songs", nullptr);
    if (when(54 * s)) {
      engine->SetSwitch("Song", "Song_1");
      engine->Post(
          "Play_Countdown", nullptr, 2048,
          [this](CallbackKind, const CallbackInfo&) { engine->Post("Resume_Songs", nullptr); },
          "countdown");
    }
    if (when(64 * s)) engine->Post("Stop_Songs", nullptr);
  };

  const Heard synthHeard = Play(false, 80, script);
  const Heard clipHeard = Play(true, 80, script);

  EXPECT_EQ(clipHeard.beats, synthHeard.beats);
  EXPECT_GE(synthHeard.beats.size(), 60u);
  // A stem that one side never heard is silent there (the synthesizer tells nothing of a stem
  // whose notes have not come yet; a clip plays its silence too).
  std::set<std::pair<int, int>> keys;
  for (const auto& entry : synthHeard.stemDb) keys.insert(entry.first);
  for (const auto& entry : clipHeard.stemDb) keys.insert(entry.first);
  const std::vector<double> silence(synthHeard.mixDb.size(), -120.0);
  auto levels = [&](const Heard& heard, const std::pair<int, int>& key) {
    return heard.stemDb.count(key) ? heard.stemDb.at(key) : silence;
  };
  // The second in which the count-in resumes the song differs by design: the synthesizer
  // silenced the paused notes and starts again with the attack of the next ones, while a clip
  // goes on from where it stood, mid-note (up to 8 dB louder for that second here). From the
  // next second on both play the same notes.
  const size_t resumeSecond = 56;
  ASSERT_FALSE(keys.empty());
  for (const auto& key : keys) {
    const auto& piece = engine->bank().pieces()[static_cast<size_t>(key.first)];
    const std::string what = piece.name + "/" + piece.stems[static_cast<size_t>(key.second)].name;
    ExpectSameLevels(levels(synthHeard, key), levels(clipHeard, key), what, resumeSecond);
  }
  ExpectSameLevels(synthHeard.mixDb, clipHeard.mixDb, "mix", resumeSecond);
  // The stop ends the song with its ending, which rings out before the run's end: heard at
  // once, and nothing is heard once it is over (16 beats and its tail at 100 a minute).
  EXPECT_GT(clipHeard.mixDb[65], -40);
  EXPECT_LT(clipHeard.mixDb[79], -90);
}

// A clip is the stem itself, sample for sample: the song started at an arbitrary phase against
// the synthesizer's blocks sounds the same through the clips, frame by frame.
TEST_F(StemPlaybackTest, AClipIsTheSynthesizersStemOnTheSameSamples) {
  auto script = [this](int64_t at) {
    if (at == 512 * 3) engine->Post("Song_1", nullptr);
  };
  Play(false, 8, script);
  const StemRecorder reference = stems;
  Play(true, 8, script);
  const int piece = Piece("Song_1");
  for (int s = 0; s < 4; ++s) {
    double diff = 0, energy = 0;
    for (int64_t i = 48000; i < 48000 * 7; ++i) {
      const float want = reference.Sample(piece, s, reference.base + i);
      const float got = stems.Sample(piece, s, stems.base + i);
      diff += (got - want) * (got - want);
      energy += want * want;
    }
    ASSERT_GT(energy, 0.0) << s;
    // Block-phase differences inside the synthesizer (note-offs to the nearest block) and a
    // mono stem's faint sides leave the error 25 dB under the stem; a shift of a few frames
    // would not.
    EXPECT_LT(diff, 3e-3 * energy) << "stem " << s;
  }
}

// A page keeps only the clips its music needs: a piece's clips are freed only once no mixer
// stem reads them (not while the song plays, nor in the same frame as its stop), and the song
// played again without them is silent until they come back, then joins where it is.
TEST_F(StemPlaybackTest, APiecesClipsAreFreedOnlyOnceNothingReadsThem) {
  ASSERT_TRUE(engine->LoadBank(SoundEngine::DefaultBankPath()));  // Play loads it again
  const int song = Piece("Song_1");
  const size_t stemCount = engine->bank().pieces()[static_cast<size_t>(song)].stems.size();
  bool freedWhilePlaying = true, freedAtStop = true, freedAfter = false;
  int64_t bytesPlaying = 0, bytesFreed = 0;
  auto script = [&](int64_t at) {
    // The first buffer of second `k` (buffers are 512 frames).
    auto second = [at](int64_t k) { return at == k * 48000 / 512 * 512; };
    if (at == 0) engine->Post("Song_1", nullptr);
    if (second(2)) {
      bytesPlaying = playback->clipBytes();
      freedWhilePlaying = playback->FreeClips(song);
      engine->Post("Stop_Songs", nullptr);
      freedAtStop = playback->FreeClips(song);
    }
    if (second(3)) {
      freedAfter = playback->FreeClips(song);
      bytesFreed = playback->clipBytes();
    }
    if (second(4)) engine->Post("Song_1", nullptr);
    if (second(6))
      for (size_t k = 0; k < stemCount; ++k) {
        const StemClip& shipped = ShippedClips(engine->bank())[static_cast<size_t>(song)][k];
        StemClip* clip =
            playback->PrepareClip(song, static_cast<int>(k), shipped.frames(), shipped.mono());
        ASSERT_NE(clip, nullptr);
        *clip = shipped;
      }
  };
  const Heard heard = Play(true, 8, script);
  EXPECT_FALSE(freedWhilePlaying);
  EXPECT_FALSE(freedAtStop);
  EXPECT_TRUE(freedAfter);
  int64_t songBytes = 0;
  for (const StemClip& clip : ShippedClips(engine->bank())[static_cast<size_t>(song)])
    songBytes += 2 * (clip.frames() + (clip.mono() ? 0 : clip.frames()));
  EXPECT_EQ(bytesPlaying - bytesFreed, songBytes);
  double loudest4 = -120, loudest7 = -120;
  for (size_t k = 0; k < stemCount; ++k) {
    const auto& db = heard.stemDb.at({song, static_cast<int>(k)});
    loudest4 = std::max(loudest4, db[4]);
    loudest7 = std::max(loudest7, db[7]);
  }
  EXPECT_LT(loudest4, -90) << "the song without its clips is silent";
  EXPECT_GT(loudest7, -40) << "and joins in once they are back";
}

// The browser's songs are paged (one pool reused from song to song): a paged song sounds as
// its plain clips do, gives back the pages it has played (a second behind) as it goes, so the
// pool has room again for the next song while it plays, and a start again from its start is
// seen as lacking its played part.
TEST_F(StemPlaybackTest, APagedSongGivesBackWhatItPlayedAndSoundsTheSame) {
  ASSERT_TRUE(engine->LoadBank(SoundEngine::DefaultBankPath()));
  const int song = Piece("Song_1");
  const std::vector<StemClip>& shipped = ShippedClips(engine->bank())[static_cast<size_t>(song)];
  int64_t songPages = 0;
  for (const StemClip& clip : shipped)
    songPages +=
        (clip.frames() + StemClip::kPageFrames - 1) / StemClip::kPageFrames * (clip.mono() ? 1 : 2);
  auto playSong = [&](int64_t at) {
    if (at == 0) engine->Post("Song_1", nullptr);
  };
  const Heard plain = Play(true, 8, playSong);

  int64_t takenAt1 = -1, heldAt7 = -1;
  bool roomAt1 = true, roomAt7 = false, lackedWhilePlaying = false, lackedAfterRestart = false;
  const Heard paged = Play(true, 9, [&](int64_t at) {
    auto second = [at](int64_t k) { return at == k * 48000 / 512 * 512; };
    if (at == 0) {
      playback->UsePages(songPages);  // the song's own, not a page more
      for (size_t k = 0; k < shipped.size(); ++k) {
        StemClip* clip = playback->PrepareClip(song, static_cast<int>(k), shipped[k].frames(),
                                               shipped[k].mono(), true);
        ASSERT_NE(clip, nullptr);
        ASSERT_TRUE(clip->paged());
        for (int c = 0; c < (clip->mono() ? 1 : 2); ++c) {
          const std::vector<int16_t>& from = c == 0 ? shipped[k].left : shipped[k].right;
          int64_t run = 0;
          for (int64_t f = 0; f < clip->frames(); f += run)
            std::copy_n(from.begin() + f, run, clip->Samples(c, f, run));
        }
      }
      EXPECT_EQ(playback->PrepareClip(Piece("Song_2"), 0, 48000, true, true), nullptr)
          << "the pool is full";
    }
    playSong(at);
    playback->GiveBackPlayed();
    if (at < 7 * 48000) lackedWhilePlaying = lackedWhilePlaying || playback->LacksPlayed(song);
    if (second(1)) {
      takenAt1 = playback->pages()->taken();
      roomAt1 = playback->pages()->CanTake(1);
    }
    if (second(7)) {
      roomAt7 = playback->pages()->CanTake(5 * shipped.size());
      const StemClip* clip = playback->FindClip(song, 0);
      heldAt7 = std::count_if(clip->pages[0].begin(), clip->pages[0].end(),
                              [](const int16_t* page) { return page != nullptr; });
      // A page given back is skipped by whoever fills the clip: no samples, a run to pass.
      int64_t run = 0;
      EXPECT_EQ(playback->FindClip(song, 0)->Samples(0, 100, run), nullptr);
      EXPECT_EQ(run, StemClip::kPageFrames - 100);
      engine->Post("Stop_Songs", nullptr);
    }
    if (second(8)) engine->Post("Song_1", nullptr);
    if (at > 8 * 48000 + 4096)
      lackedAfterRestart = lackedAfterRestart || playback->LacksPlayed(song);
  });
  const auto first7 = [](const std::vector<double>& db) {
    return std::vector<double>(db.begin(), db.begin() + 7);
  };
  for (size_t k = 0; k < shipped.size(); ++k)
    ExpectSameLevels(first7(plain.stemDb.at({song, static_cast<int>(k)})),
                     first7(paged.stemDb.at({song, static_cast<int>(k)})),
                     "paged stem " + std::to_string(k));
  EXPECT_EQ(takenAt1, songPages) << "nothing given back within the first second";
  EXPECT_FALSE(roomAt1);
  EXPECT_TRUE(roomAt7) << "the pages of the first six seconds are back in the pool";
  const int64_t pagesOfStem0 = static_cast<int64_t>(playback->FindClip(song, 0)->pages[0].size());
  EXPECT_NEAR(heldAt7, pagesOfStem0 - (7 * 48000 - 48000) / StemClip::kPageFrames, 1);
  EXPECT_FALSE(lackedWhilePlaying);
  EXPECT_TRUE(lackedAfterRestart) << "started again, the song lacks what it gave back";
}

// A clip's timeline: a loop's later passes add the ring of the pass before; a piece that ends
// plays its frames once and then stops sounding.
TEST(StemClipTest, LoopPassesCarryTheRingOfThePassBefore) {
  SoundBank::Piece loop;
  loop.loop = true;
  loop.entrySample = 2;
  loop.exitSample = 6;  // active: 4 frames
  StemClip clip;
  //            start  | pass 0         | ring
  clip.left = {0, 0, 1, 2, 3, 4, 10, 20};  // mono
  EXPECT_EQ(StemClip::Timeline(loop, 0, 5), 5);
  EXPECT_EQ(StemClip::Timeline(loop, 1, 2), 6);
  EXPECT_EQ(StemClip::Timeline(loop, 3, 3), 6 + 2 * 4 + 1);
  std::vector<float> l(12, 0.0f), r(12, 0.0f);
  clip.AddTimeline(loop, 0, 12, l.data(), r.data());
  for (float& v : l) v = std::round(v * StemClip::kScale);
  EXPECT_EQ(l, (std::vector<float>{0, 0, 1, 2, 3, 4, 11, 22, 3, 4, 11, 22}));
  EXPECT_EQ(r[7] * StemClip::kScale, l[7]);  // mono: the same on both sides
  EXPECT_TRUE(clip.SoundsAfter(loop, 1000));

  SoundBank::Piece once = loop;
  once.loop = false;
  std::vector<float> l2(4, 0.0f), r2(4, 0.0f);
  clip.AddTimeline(once, 6, 4, l2.data(), r2.data());
  for (float& v : l2) v = std::round(v * StemClip::kScale);
  EXPECT_EQ(l2, (std::vector<float>{10, 20, 0, 0}));
  EXPECT_TRUE(clip.SoundsAfter(once, 7));
  EXPECT_FALSE(clip.SoundsAfter(once, 8));
}

}  // namespace
