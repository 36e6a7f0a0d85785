// The real game, headless, played by the autoplay player, its music rendered to a WAV file by
// the renderer and file writer a --render-audio run uses, and listened to with numbers.
// Compiled once test_audio links audio_sdl (which defines BEATSWEEP_HAS_AUDIO_SDL) and app_run.
#if defined(BEATSWEEP_HAS_AUDIO_SDL)
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/run/AppOptions.h"
#include "app/run/AutoPlayer.h"
#include "app/run/GameSession.h"
#include "app/run/PointerSink.h"
#include "app/run/RouterSink.h"
#include "common/ProcessState.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/ui/UiInputRouter.h"
#include "game/judging/CleaningArea.h"
#include "game/music/MusicController.h"
#include "platform/Services.h"
#include "platform/settings/SettingsStore.h"
#include "platform/sound/RenderFixture.h"
#include "platform/sound/SoundEngine.h"
#include "platform/sound/SynthRenderer.h"
#include "platform/sound/WavFileWriter.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using platform::sound::SynthRenderer;

namespace {

// A player who never swipes down: each downward swipe becomes a press that goes nowhere, so
// every TABLE leaves the judging zone uncleaned.
class NoSwipeDown : public PointerSink {
 public:
  explicit NoSwipeDown(PointerSink& next) : next_(next) {}
  void Down(int finger, engine::Vec2 p, double t) override {
    fingers_[Index(finger)] = {p, false};
    next_.Down(finger, p, t);
  }
  void Move(int finger, engine::Vec2 p, double t) override {
    Finger& f = fingers_[Index(finger)];
    const engine::Vec2 d = p - f.start;
    if (d.y < 0 && std::fabs(d.y) > std::fabs(d.x)) f.cancelled = true;
    if (!f.cancelled) next_.Move(finger, p, t);
  }
  void Up(int finger, engine::Vec2 p, double t) override {
    Finger& f = fingers_[Index(finger)];
    next_.Up(finger, f.cancelled ? f.start : p, t);
  }
  void Key(engine::Key key, double t) override { next_.Key(key, t); }

 private:
  struct Finger {
    engine::Vec2 start;
    bool cancelled = false;
  };
  static size_t Index(int finger) { return static_cast<size_t>(std::clamp(finger, 0, 9)); }
  PointerSink& next_;
  Finger fingers_[10]{};
};

std::vector<int64_t> g_beats;
std::vector<std::pair<ObjectType, bool>> g_judged;  // kind, hit
void OnBeat(const MusicData& data) {
  g_beats.push_back(data.inInfo.sample);
}
void OnHit(ObjectType obj, InputGrade) {
  g_judged.push_back({obj, true});
}
void OnMiss(ObjectType obj, InputType) {
  g_judged.push_back({obj, false});
}

class GameMixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test_support::NewTempFolder("gamemix");
    ProcessState::ResetAll();
    engine::Log::BeginCapture();
    g_beats.clear();
    g_judged.clear();
  }
  void TearDown() override {
    engine::Log::EndCapture();
    ProcessState::ResetAll();
    platform::Services::Reset();
    fs::remove_all(dir);
  }

  // Plays `seconds` of game time at 60 frames a second with a perfect player (through `filter`
  // if given), rendering the music into mix.wav. `bassChanges` gets the clock each time
  // "Bass_Volume" changed, with its new value.
  void PlayAndRender(double seconds, bool tutorialDone, bool missTables) {
    AppOptions options;
    options.headless = true;
    options.autoplay = "perfect";
    options.seed = 11;
    options.dataDir = (dir / "data").string();
    GameSession session(options);
    if (tutorialDone) platform::Services::Settings().SetInt("TutorialDone", 1);
    platform::sound::SoundEngine& sound = session.sound();
    SynthRenderer synth;
    ASSERT_TRUE(synth.Load());
    synth.SetStemObserver(&stems);
    sound.SetRenderer(&synth);
    wavPath = (dir / "mix.wav").string();
    platform::sound::WavFileWriter wav;
    ASSERT_TRUE(wav.Open(wavPath));
    sound.SetFrameSink(&wav);

    engine::World& world = session.world();
    engine::UiInputRouter router(world);
    RouterSink toGame(router);
    NoSwipeDown noTables(toGame);
    PointerSink& sink = missTables ? static_cast<PointerSink&>(noTables) : toGame;
    AutoPlayer player(AutoPlayer::Skill::Perfect, options.seed);
    MusicController::onBeat.Subscribe(&OnBeat);
    CleaningArea::OnHit.Subscribe(&OnHit);
    CleaningArea::OnMiss.Subscribe(&OnMiss);
    session.Start();
    float bass = 100;
    for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
      player.BeforeFrame(world, sink, 1.0 / 60.0);
      world.Frame(1.0 / 60.0);
      if (const auto v = sound.parameter("Bass_Volume"); v && *v != bass) {
        bass = *v;
        // Set during this frame: heard from the first sample the next frame renders.
        bassChanges.push_back({sound.clock(), bass});
      }
    }
    MusicController::onBeat.Unsubscribe(&OnBeat);
    CleaningArea::OnHit.Unsubscribe(&OnHit);
    CleaningArea::OnMiss.Unsubscribe(&OnMiss);
    sound.SetFrameSink(nullptr);
    sound.SetRenderer(nullptr);
    wav.Close();
    peak = synth.stats().peak;
    endClock = sound.clock();
    songPiece = sound.bank().FindPiece("Song_1");
  }

  std::vector<float> ReadMix() const {
    SF_INFO info{};
    SNDFILE* file = sf_open(wavPath.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<float> frames(static_cast<size_t>(info.frames * 2));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    return frames;
  }

  fs::path dir;
  std::string wavPath;
  StemRecorder stems;
  std::vector<std::pair<int64_t, float>> bassChanges;
  float peak = 0;
  int64_t endClock = 0;
  int songPiece = -1;
};

// A perfect tutorial run: the tutorial piece has a kick or a snare on every beat, and in the
// file each one starts within 2 ms of the sample its beat callback carried. No sample is above
// full scale.
TEST_F(GameMixTest, APerfectRunRenderedToWavHasItsDrumsOnTheBeatCallbacks) {
  PlayAndRender(30.0, false, false);
  const std::vector<float> mix = ReadMix();
  ASSERT_FALSE(mix.empty());
  ASSERT_GE(g_beats.size(), 20u);  // 90 beats a minute, from 2.86 s after the scene loads

  float filePeak = 0;
  for (float v : mix) filePeak = std::max(filePeak, std::fabs(v));
  EXPECT_LE(filePeak, SynthRenderer::kLimitThreshold + 1e-6f);
  EXPECT_GT(filePeak, 0.05f);

  // An onset: the first frame where the change from one frame to the next (which a drum's
  // attack makes large and the held bass and keys keep small) passes four times its level in
  // the 12 ms before the beat.
  const auto frames = static_cast<int64_t>(mix.size() / 2);
  auto step = [&](int64_t i) {
    return std::fabs(mix[static_cast<size_t>(2 * i)] - mix[static_cast<size_t>(2 * i - 2)]);
  };
  int checked = 0;
  for (int64_t beat : g_beats) {
    if (beat < 1000 || beat + 4800 >= frames) continue;
    float before = 0;
    for (int64_t i = beat - 576; i < beat - 96; ++i) before = std::max(before, step(i));
    int64_t onset = -1;
    for (int64_t i = beat - 96; i < beat + 480 && onset < 0; ++i)
      if (step(i) > 4 * before + 1e-4f) onset = i;
    ASSERT_GE(onset, 0) << "no onset near the beat at " << beat;
    EXPECT_LE(std::abs(onset - beat), 96) << "beat at " << beat << ", onset at " << onset;
    ++checked;
  }
  EXPECT_GE(checked, 18);
}

// A player who misses every TABLE: the first miss sets "Bass_Volume" to 0, and the bass stem is
// silent (after the 10 ms ramp) for as long as the parameter stays there: until a TABLE hit,
// the death sound or the next piece brings it back.
TEST_F(GameMixTest, MissingEveryTableSilencesTheBassUntilItIsBroughtBack) {
  PlayAndRender(45.0, true, true);
  size_t tableMisses = 0, tableHits = 0;
  for (const auto& [obj, hit] : g_judged)
    if (obj == ObjectType::TABLE) (hit ? tableHits : tableMisses)++;
  ASSERT_GE(tableMisses, 1u) << "no TABLE came in this run";
  EXPECT_EQ(tableHits, 0u);
  ASSERT_FALSE(bassChanges.empty());
  EXPECT_EQ(bassChanges.front().second, 0.0f);
  ASSERT_GE(songPiece, 0);
  const int bassStem = 1;  // Song_1_Bass
  const int drumStem = 0;
  // Before the first miss the bass plays.
  EXPECT_GT(stems.Energy(songPiece, bassStem, bassChanges.front().first - 48000,
                         bassChanges.front().first),
            1e-6);
  for (size_t i = 0; i < bassChanges.size(); ++i) {
    if (bassChanges[i].second != 0.0f) continue;
    const int64_t from = bassChanges[i].first + SynthRenderer::kRampFrames;
    const int64_t to = i + 1 < bassChanges.size() ? bassChanges[i + 1].first
                                                  : endClock - SynthRenderer::kLatencyFrames;
    SCOPED_TRACE("silent from " + std::to_string(from) + " to " + std::to_string(to));
    EXPECT_EQ(stems.Energy(songPiece, bassStem, from, to), 0.0);
    // The rest of the band plays on.
    EXPECT_GT(stems.Energy(songPiece, drumStem, from, std::min(to, from + 48000)), 1e-6);
  }
}

}  // namespace

#endif  // BEATSWEEP_HAS_AUDIO_SDL
