#include "platform/sound/SoundEngine.h"

#include <cmath>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/World.h"
#include "platform/sound/SoundFixture.h"

using platform::sound::Bit;
using platform::sound::CallbackInfo;
using platform::sound::CallbackKind;
using platform::sound::kAllCallbackKinds;
using platform::sound::kMusicSyncMask;

namespace {

class SoundEngineTest : public SoundFixture {};

// The game's path: the World's frames drive the null output, and the beats still land on the
// exact samples of the tempo, with the music-sync values the game reads.
TEST_F(SoundEngineTest, FrameDrivenBeatsLandOnTheTempoSamplesOverAnHour) {
  sound->Post("Odd", nullptr, kMusicSyncMask, Recorder(), "odd");
  // Frame times of a real run: 60 Hz, 144 Hz, a hitch, and a delta with no short decimal form.
  const double deltas[] = {1.0 / 60, 1.0 / 144, 0.0173, 1.0 / 60, 0.05, 1.0 / 30};
  // Summed from the same doubles that Pump receives, so the clock is compared with the time
  // actually fed in.
  double elapsed = 0;
  for (size_t i = 0; elapsed < 3600.0; ++i) {
    const double d = deltas[i % std::size(deltas)];
    sound->Pump(d);
    elapsed += d;
  }
  // One sample of slack over the whole hour means fractions must carry from frame to frame: 1/144
  // s is 333.33 samples, and dropping the third each time would soon drift far past the limit.
  EXPECT_NEAR(static_cast<double>(sound->clock()), elapsed * 48000.0, 1.0);

  // The exit lies 6000 beats after the entry, about 64 minutes, so the hour ends inside the active
  // part and the piece starts just once.
  ASSERT_EQ(HeardOf(CallbackKind::Entry).size(), 1u);
  EXPECT_EQ(heard.front().kind, CallbackKind::Entry);
  // The entry cue is 2 beats in: round(2 * 30736.39) = 61473. Beat 0 shares that sample, yet the
  // entry is heard first.
  EXPECT_EQ(heard.front().sample, OddBeatSample(0));
  const auto beats = HeardOf(CallbackKind::Beat);
  // The clock is the next sample to be played, so a beat exactly on it has not sounded yet; hence
  // the strict comparison.
  int64_t expectedCount = 0;
  while (OddBeatSample(expectedCount) < sound->clock()) ++expectedCount;
  ASSERT_EQ(static_cast<int64_t>(beats.size()), expectedCount);
  // At 48 samples per millisecond, the 184418356 active samples give 3842049 ms, with the fraction
  // cut off.
  const int32_t activeMs = static_cast<int32_t>((OddBeatSample(6000) - OddBeatSample(0)) / 48);
  for (size_t k = 0; k < beats.size(); ++k) {
    // Positions count from the entry cue, not from the start of the piece, so beat 0 is at
    // position 0.
    const int64_t fromEntry = OddBeatSample(static_cast<int64_t>(k)) - OddBeatSample(0);
    ASSERT_EQ(beats[k].sample, OddBeatSample(static_cast<int64_t>(k))) << "beat " << k;
    ASSERT_EQ(beats[k].sync.positionSamples, fromEntry);
    ASSERT_EQ(beats[k].sync.positionMs, fromEntry / 48);
    ASSERT_EQ(beats[k].sync.activeDurationMs, activeMs);
  }
  EXPECT_FLOAT_EQ(beats.back().sync.beatDuration, 60.0f / 93.7f);
  EXPECT_EQ(beats.back().cookie, "odd");
}

// The two posts overlap, and their callbacks must come out as one list merged by sample, not
// grouped by post. The count-in's exit at 168000 belongs between the song's beats at 160000 and
// 192000.
TEST_F(SoundEngineTest, CallbacksWaitForTheNextPumpAndArriveInSampleOrder) {
  sound->Post("Slow", nullptr, kMusicSyncMask, Recorder(), "song");
  sound->Advance(40000);
  sound->Post("Play_Countdown", nullptr, kAllCallbackKinds, Recorder(), "countdown");
  sound->Advance(200000);  // the count-in's exit at 40000 + 4 * 32000 = 168000 is in here
  // Beats up to 224000 have already passed, but Advance only queues them; game code runs at
  // delivery.
  EXPECT_TRUE(heard.empty());
  EXPECT_GT(sound->pendingCallbacks(), 0u);

  Step(1);  // the World's pump: 800 more samples, then delivery
  EXPECT_EQ(sound->clock(), 240800);
  std::vector<std::pair<std::string, int64_t>> got;
  for (const Heard& h : heard) got.push_back({h.cookie, h.sample});
  const std::vector<std::pair<std::string, int64_t>> want = {
      {"song", 0},      {"song", 0},      {"song", 32000},  {"song", 64000},
      {"song", 96000},  {"song", 128000}, {"song", 160000}, {"countdown", 168000},
      {"song", 192000}, {"song", 224000}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(heard[0].kind, CallbackKind::Entry);
  EXPECT_EQ(heard[7].kind, CallbackKind::Exit);
  EXPECT_EQ(sound->pendingCallbacks(), 0u);
}

// The voices are published only when they change (a beat, a pause); in between, playing()
// must still tell the position at the clock, and a paused piece's must stand still.
TEST_F(SoundEngineTest, PlayingTellsThePositionAtTheClockBetweenChanges) {
  sound->Post("Slow", nullptr);  // 90 BPM: beats at 0, 32000, 64000, ...
  sound->Advance(1000);
  EXPECT_EQ(sound->playing("Songs")->position, 1000);
  sound->Advance(5000);  // no cue in (1000, 6000]
  EXPECT_EQ(sound->playing("Songs")->position, 6000);
  EXPECT_EQ(sound->playing("Songs")->positionFromEntry, 6000);
  sound->Post("Pause_Songs", nullptr);
  sound->Advance(3000);
  sound->Advance(2000);
  EXPECT_EQ(sound->playing("Songs")->position, 6000);
  EXPECT_TRUE(sound->playing("Songs")->paused);
  sound->Post("Resume_Songs", nullptr);
  sound->Advance(30000);  // over the beat at 32000, on to 36000
  EXPECT_EQ(sound->playing("Songs")->position, 36000);
  sound->Advance(700);
  EXPECT_EQ(sound->playing("Songs")->position, 36700);
}

// Pause holds the piece where it is; the count-in reports its exit only, and the game resumes the
// songs from that callback: the piece goes on from the sample where it stopped.
TEST_F(SoundEngineTest, CountInReportsOnlyItsExitAndResumeContinuesThePiece) {
  sound->Post("Slow", nullptr, kMusicSyncMask, Recorder(), "song");
  // The last step is cut to 160 samples (208 * 480 = 99840), so the pause falls exactly on 100000.
  RunTo(100000, 480);
  ASSERT_EQ(HeardOf(CallbackKind::Beat).size(), 4u);  // 0, 32000, 64000, 96000
  sound->Post("Pause_Songs", nullptr);
  ASSERT_TRUE(sound->playing("Songs")->paused);

  // The switch chooses which count-in the next Play_Countdown starts; the paused piece remains
  // "Slow".
  ASSERT_TRUE(sound->SetSwitch("Song", "Odd"));
  std::vector<Heard> countIn;
  int64_t resumedAt = -1;
  // Uses its own callback so that `heard` keeps the song's callbacks alone. The mask asks for all
  // kinds, but the bank lets this piece report just its exit.
  sound->Post(
      "Play_Countdown", nullptr, kAllCallbackKinds,
      [&](CallbackKind kind, const CallbackInfo& info) {
        countIn.push_back({kind, info.sample, info.sync, *info.cookie});
        if (kind == CallbackKind::Exit) {
          resumedAt = sound->clock();
          // Posts from inside a delivery, so the engine has to accept new events while it is
          // handing out callbacks.
          sound->Post("Resume_Songs", nullptr);
        }
      },
      "countdown");
  RunTo(400000, 480);

  ASSERT_EQ(countIn.size(), 1u);
  EXPECT_EQ(countIn[0].kind, CallbackKind::Exit);
  // Four beats at 93.7 bpm (the count-in "Odd" picks): round(4 * 2880000000 / 93700).
  EXPECT_EQ(countIn[0].sample, 100000 + 122946);
  EXPECT_EQ(countIn[0].sync.positionMs, 122946 / 48);
  // Delivery follows the step that contains the exit. The exit at 222946 falls in the step ending
  // at 223360, so the song resumes 414 samples after it.
  ASSERT_GT(resumedAt, countIn[0].sample);
  // Beat 4 of the piece was 28000 samples away when it was paused.
  const auto beats = HeardOf(CallbackKind::Beat);
  ASSERT_GT(beats.size(), 5u);
  EXPECT_EQ(beats[4].sample, resumedAt + 28000);
  // The position leaves out the time spent paused: beat 4 is still 4 * 32000 samples into the
  // piece.
  EXPECT_EQ(beats[4].sync.positionSamples, 128000);
  EXPECT_EQ(beats[5].sample, resumedAt + 60000);
  EXPECT_FALSE(sound->playing("Songs")->paused);
}

TEST_F(SoundEngineTest, KindsBeyondBeatEntryAndExitArriveOnlyWhenMasked) {
  const struct {
    uint32_t mask;
    size_t bars, beats, finished;
  } cases[] = {
      {kMusicSyncMask, 0, 16, 0},
      {kMusicSyncMask | Bit(CallbackKind::Bar), 4, 16, 0},
      {Bit(CallbackKind::Finished), 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mask " + std::to_string(c.mask));
    heard.clear();
    sound->Post("Slow", nullptr, c.mask, Recorder(), "song");
    // 700000 samples outlast the 512000 active ones and the 64000 of tail, so the piece has
    // finished before the next case posts it again.
    RunTo(sound->clock() + 700000, 1024);
    EXPECT_EQ(HeardOf(CallbackKind::Bar).size(), c.bars);
    // Beats 0 to 15 make 16; the exit at 512000 is not counted as a seventeenth.
    EXPECT_EQ(HeardOf(CallbackKind::Beat).size(), c.beats);
    EXPECT_EQ(HeardOf(CallbackKind::Finished).size(), c.finished);
    for (size_t i = 0; i < heard.size(); ++i) {
      if (heard[i].kind != CallbackKind::Bar) continue;
      // A bar comes just before the beat it starts, at the same sample.
      ASSERT_LT(i + 1, heard.size());
      EXPECT_EQ(heard[i + 1].kind, CallbackKind::Beat);
      EXPECT_EQ(heard[i + 1].sample, heard[i].sample);
      // Beats and bars both count from 0, so beat 8 opens bar 2.
      EXPECT_EQ(heard[i].sync.beat % 4, 0);
      EXPECT_EQ(heard[i].sync.bar, heard[i].sync.beat / 4);
    }
  }
}

TEST_F(SoundEngineTest, StopSongsEndsThePieceAtOnce) {
  sound->Post("Slow", nullptr, kAllCallbackKinds, Recorder(), "song");
  RunTo(100000, 512);
  sound->Post("Stop_Songs", nullptr);
  // The bus is empty as soon as Post returns, before the clock moves or a callback is delivered.
  EXPECT_FALSE(sound->playing("Songs").has_value());
  // Runs past 576000, where the piece would have ended by itself, to show that no second Finished
  // or late beat follows.
  RunTo(800000, 512);
  ASSERT_EQ(HeardOf(CallbackKind::Finished).size(), 1u);
  EXPECT_EQ(HeardOf(CallbackKind::Finished)[0].sample, 100000);
  EXPECT_EQ(HeardOf(CallbackKind::Beat).size(), 4u);
  EXPECT_TRUE(HeardOf(CallbackKind::Exit).empty());
}

// A stop that asks for endings ends a sounding piece with its ending, on the stop's sample; a
// paused piece (a frozen run) and a piece without one just stop, and an ending reports nothing
// to the posting that started its piece.
TEST_F(SoundEngineTest, AStopWithEndingsPlaysTheEndingOfASoundingPieceOnly) {
  nlohmann::json bank = SoundTestBank();
  for (nlohmann::json& p : bank["pieces"])
    if (p["name"] == "Slow") p["ending"] = "Slow_End";
  bank["pieces"].push_back({{"name", "Slow_End"},
                            {"bus", "Songs"},
                            {"tempo", 90},
                            {"beatsPerBar", 4},
                            {"exitCueBeats", 4},
                            {"reports", nlohmann::json::array()}});
  bank["events"].push_back({{"name", "Stop_With_Ending"},
                            {"actions", {{{"do", "stop"}, {"bus", "Songs"}, {"ending", true}}}}});
  ASSERT_TRUE(sound->LoadBankText(bank.dump(), "endings"));

  sound->Post("Slow", nullptr, kAllCallbackKinds, Recorder(), "song");
  RunTo(100000, 512);
  sound->Post("Stop_With_Ending", nullptr);
  ASSERT_TRUE(sound->playing("Songs").has_value());
  EXPECT_EQ(sound->playing("Songs")->name, "Slow_End");
  EXPECT_EQ(sound->playing("Songs")->position, 0);
  RunTo(400000, 512);
  EXPECT_FALSE(sound->playing("Songs").has_value()) << "the ending ends by itself";
  EXPECT_EQ(HeardOf(CallbackKind::Beat).size(), 4u) << "only the song's own beats";

  // Paused when it stops: silence, no ending.
  sound->Post("Slow", nullptr);
  RunTo(500000, 512);
  sound->Post("Pause_Songs", nullptr);
  sound->Post("Stop_With_Ending", nullptr);
  EXPECT_FALSE(sound->playing("Songs").has_value());
  // A plain stop never plays an ending.
  sound->Post("Slow", nullptr);
  RunTo(600000, 512);
  sound->Post("Stop_Songs", nullptr);
  EXPECT_FALSE(sound->playing("Songs").has_value());
}

TEST_F(SoundEngineTest, UnknownNamesAreLoggedAndChangeNothing) {
  sound->Post("Slow", nullptr);
  // Set after the post, because starting a piece puts its instruments back to 100. The value 40 is
  // neither that nor an end of the range, so a stray reset would show.
  ASSERT_TRUE(sound->SetParameter("Drums_Volume", 40));
  const struct {
    const char* name;
    // Turns the results into one yes or no: Post reports failure as id 0, the setters as false.
    std::function<bool()> call;
    const char* logged;
  } cases[] = {
      {"event", [&] { return sound->Post("Song_9", nullptr) != 0; },
       "Sound event \"Song_9\" is not in the sound bank"},
      {"parameter", [&] { return sound->SetParameter("Cowbell_Volume", 0); },
       "Game parameter \"Cowbell_Volume\" is not in the sound bank"},
      {"NaN value",
       [&] { return sound->SetParameter("Drums_Volume", std::numeric_limits<float>::quiet_NaN()); },
       "was given NaN"},
      {"switch group", [&] { return sound->SetSwitch("Level", "Slow"); },
       "Switch group \"Level\" is not in the sound bank"},
      {"switch state", [&] { return sound->SetSwitch("Song", "Song_9"); },
       "has no state \"Song_9\": it stays \"Slow\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, an error logged by an earlier case could satisfy the check of a later one.
    engine::Log::ClearCaptured();
    const uint64_t posts = sound->totalPosts();
    const auto id = sound->playing("Songs")->id;
    EXPECT_FALSE(c.call());
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, c.logged));
    EXPECT_EQ(sound->totalPosts(), posts);
    EXPECT_EQ(sound->playing("Songs")->id, id);
    EXPECT_EQ(sound->parameter("Drums_Volume"), 40.0f);
    EXPECT_EQ(sound->switchState("Song"), "Slow");
  }
}

TEST_F(SoundEngineTest, EachPieceStartsWithItsInstrumentsAtFullVolume) {
  sound->SetParameter("Drums_Volume", 0);
  sound->SetParameter("Lead_Volume", 0);
  sound->SetParameter("Power_Up", 0);
  sound->Post("Slow", nullptr);
  EXPECT_EQ(sound->parameter("Drums_Volume"), 100.0f);
  EXPECT_EQ(sound->parameter("Lead_Volume"), 100.0f);
  // Power_Up is the low-pass control of the Songs bus and belongs to no stem, so starting a piece
  // leaves it alone.
  EXPECT_EQ(sound->parameter("Power_Up"), 0.0f);  // not an instrument of the piece

  // A value out of range is accepted and limited with a warning, unlike NaN or an unknown name,
  // which is refused with an error.
  EXPECT_TRUE(sound->SetParameter("Lead_Volume", 150));
  EXPECT_EQ(sound->parameter("Lead_Volume"), 100.0f);
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Warning, "clamped to 100"));
  EXPECT_EQ(sound->postCount("Slow"), 1u);
  EXPECT_EQ(sound->recentPost(0)->event, sound->bank().FindEvent("Slow"));
}

TEST_F(SoundEngineTest, CallbacksOfADestroyedObjectAreNeverCalled) {
  engine::SceneObject* controller = Make("MusicController");
  sound->Post("Slow", controller, kMusicSyncMask, Recorder(), "MusicController0");
  RunTo(30000, 512);
  ASSERT_EQ(heard.size(), 2u);  // entry and beat 0
  EXPECT_EQ(heard[0].cookie, "MusicController0");

  // Moves from 30000 to 60000, past beat 1 at 32000, without delivering.
  sound->Advance(30000);  // beat 1 is queued for the object...
  world().DestroyImmediate(controller);
  RunTo(200000, 512);  // ...and it, and every later one, is dropped
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_TRUE(sound->playing("Songs").has_value());  // the music itself plays on
}

TEST_F(SoundEngineTest, ALoadedBankReplacesWhatPlayed) {
  sound->Post("Slow", nullptr, kMusicSyncMask, Recorder(), "song");
  sound->SetSwitch("Song", "Odd");
  // Leaves the entry and beat 0 queued, so the final check also proves that loading a bank
  // discards undelivered callbacks.
  sound->Advance(100);
  ASSERT_TRUE(sound->LoadBankText(SoundTestBank().dump(), "again"));
  EXPECT_FALSE(sound->playing("Songs").has_value());
  // The switch returns to the bank's default, and the post counts start again from 0.
  EXPECT_EQ(sound->switchState("Song"), "Slow");
  EXPECT_EQ(sound->postCount("Slow"), 0u);
  RunTo(100000, 512);
  EXPECT_TRUE(heard.empty());
}

// What a synthesizer and a device will see: the same cues as the callbacks, notes on their
// samples, and spans that cover the clock exactly, written into the right part of each buffer.
class RecordingRenderer : public platform::sound::SoundRenderer {
 public:
  const platform::sound::SoundBank* bank = nullptr;
  std::vector<platform::sound::SequencerCue> cues;
  // Where the next span has to begin. It starts at 0, so the renderer must be installed before the
  // clock moves.
  int64_t spanEnd = 0;
  bool contiguous = true;
  std::vector<float> lastParameters;
  void SetBank(const platform::sound::SoundBank* b) override { bank = b; }
  void OnCue(const platform::sound::SequencerCue& cue) override { cues.push_back(cue); }
  void Render(int64_t first, int64_t frames, float* out, std::span<const float> params) override {
    // Once false it stays false, so a single gap, overlap or empty span anywhere in the run is
    // caught at the end.
    contiguous = contiguous && first == spanEnd && frames > 0;
    spanEnd = first + frames;
    // A span does not own its values, so they are copied for the test to read after the call.
    lastParameters.assign(params.begin(), params.end());
    if (!out) return;
    // Writes the absolute frame number to the left channel and leaves the right untouched, which
    // lets the test see where each span landed. Floats hold whole numbers exactly up to 16777216,
    // far above the 300000 used here.
    for (int64_t i = 0; i < frames; ++i) out[2 * i] = static_cast<float>(first + i);
  }
};

TEST_F(SoundEngineTest, ARendererFollowsTheSameTimelineIntoTheOutputBuffers) {
  RecordingRenderer renderer;
  sound->SetRenderer(&renderer);
  EXPECT_EQ(renderer.bank, &sound->bank());
  sound->Post("Slow", nullptr, kMusicSyncMask, Recorder(), "song");
  // Must follow the post, which would otherwise put the volume back to 100.
  sound->SetParameter("Lead_Volume", 25);
  std::vector<float> buffer(2 * 1000);
  bool samplesInPlace = true;
  while (sound->clock() < 300000) {
    const int64_t first = sound->clock();
    sound->Advance(1000, buffer.data());
    for (int64_t i = 0; i < 1000; ++i)
      samplesInPlace = samplesInPlace && buffer[static_cast<size_t>(2 * i)] == first + i &&
                       buffer[static_cast<size_t>(2 * i + 1)] == 0.0f;
    sound->DeliverCallbacks();
  }
  EXPECT_TRUE(samplesInPlace);
  EXPECT_TRUE(renderer.contiguous);
  EXPECT_EQ(renderer.spanEnd, 300000);
  EXPECT_EQ(
      renderer.lastParameters[static_cast<size_t>(sound->bank().FindParameter("Lead_Volume"))],
      25.0f);

  // Drums: ticks 0 and 6 of every bar of 16 ticks (8000 samples a tick); lead: tick 3 of every
  // two bars; all below 300000.
  std::vector<std::pair<int, int64_t>> notes;
  // Stem 0 is Drums and stem 1 is Lead, in the bank's order.
  for (const auto& c : renderer.cues)
    if (c.kind == platform::sound::CueKind::Note) notes.push_back({c.stem, c.sample});
  const std::vector<std::pair<int, int64_t>> want = {
      {0, 0}, {1, 24000}, {0, 48000}, {0, 128000}, {0, 176000}, {0, 256000}, {1, 280000}};
  EXPECT_EQ(notes, want);
  // The beats the renderer saw are the beats the game heard.
  std::vector<int64_t> rendererBeats, gameBeats;
  for (const auto& c : renderer.cues)
    if (c.kind == platform::sound::CueKind::Beat) rendererBeats.push_back(c.sample);
  for (const Heard& h : HeardOf(CallbackKind::Beat)) gameBeats.push_back(h.sample);
  EXPECT_EQ(rendererBeats, gameBeats);
  // The renderer is a local that dies with the test body, while the engine lives until TearDown,
  // so the engine must let go of it first.
  sound->SetRenderer(nullptr);
}

}  // namespace

namespace {

// A World made where an earlier one was (at its very address) is not the one the engine was
// attached to: the engine's detach leaves alone a pump the new World was given by someone else.
TEST(SoundEngineWorldTest, DetachTouchesOnlyTheWorldItWasAttachedTo) {
  platform::sound::SoundEngine sound;
  alignas(engine::World) static unsigned char place[sizeof(engine::World)];
  auto* first = new (place) engine::World;
  sound.AttachTo(*first);
  first->~World();
  auto* second = new (place) engine::World;
  ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(place));
  second->AddPump(&sound);
  sound.Detach();
  const int64_t before = sound.clock();
  second->Frame(0.5);
  EXPECT_GT(sound.clock(), before) << "the new World lost the pump it was given";
  second->RemovePump(&sound);
  second->~World();
}

}  // namespace
