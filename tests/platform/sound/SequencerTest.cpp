/*
 * Checks to the sample when the sequencer tells its cues: over long runs with any step size,
 * across a pause, through a loop, for a voice started late and on a full bus. A test starts a
 * piece from the parsed test bank with Play, moves the clock through Advance and compares the cues
 * that the listener collected on the way. Bank and listener are set before the first Play. Tests
 * that compare several runs build a new sequencer and listener for each, so that every clock
 * starts at 0.
 */
#include "platform/sound/Sequencer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sound/SoundFixture.h"

using platform::sound::CueKind;
using platform::sound::Sequencer;
using platform::sound::SequencerCue;
using platform::sound::SoundBank;

namespace {

// Keeps the cues and checks that the spans tile the clock with no gap or overlap.
class Timeline : public platform::sound::SequencerListener {
 public:
  std::vector<SequencerCue> cues;
  // End of the last span told, where the next must begin. It starts at 0, so the listener has to
  // be attached while the sequencer's clock is still 0.
  int64_t spanEnd = 0;
  bool spansContiguous = true;
  void OnCue(const SequencerCue& cue) override { cues.push_back(cue); }
  void OnSpan(int64_t first, int64_t frames) override {
    if (first != spanEnd || frames <= 0) spansContiguous = false;
    spanEnd = first + frames;
  }
  std::vector<SequencerCue> Of(CueKind kind) const {
    std::vector<SequencerCue> out;
    for (const auto& c : cues)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
};

class SequencerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> errors;
    auto parsed = SoundBank::Parse(SoundTestBank().dump(), "test", errors);
    ASSERT_TRUE(parsed) << errors.front();
    bank = std::move(*parsed);
    // The sequencer is given addresses, so bank and timeline have to stay in place; a test that
    // wants another bank assigns into the same object before Play.
    seq.SetBank(&bank);
    seq.SetListener(&timeline);
  }
  int Piece(const char* name) const { return bank.FindPiece(name); }
  // Cuts the last step short so that the clock stops exactly at `until`. The step must be
  // positive, or the loop never ends.
  void AdvanceTo(int64_t until, int64_t step) {
    while (seq.clock() < until) seq.Advance(std::min(step, until - seq.clock()));
  }

  SoundBank bank;
  Sequencer seq;
  Timeline timeline;
};

TEST_F(SequencerTest, BeatsLandOnTheTempoSamplesOverAnHourWhateverTheStepSize) {
  const int64_t hour = 3600 * 48000;
  // A beat of "Odd" is about 30736.39 samples, so none of these steps lines up with the beats, and
  // the last one covers over 32 beats in one Advance.
  for (int64_t step : {256, 441, 512, 1024, 1000003}) {
    SCOPED_TRACE("step " + std::to_string(step));
    Sequencer s;
    Timeline t;
    s.SetBank(&bank);
    s.SetListener(&t);
    s.Play(Piece("Odd"), 1);
    while (s.clock() < hour) s.Advance(step);

    const auto entries = t.Of(CueKind::Entry);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].sample, OddBeatSample(0));
    const auto beats = t.Of(CueKind::Beat);
    // The clock is the first sample not yet played, so a beat lying exactly on it is not due:
    // hence the strict comparison.
    int64_t expectedCount = 0;
    while (OddBeatSample(expectedCount) < s.clock()) ++expectedCount;
    ASSERT_EQ(static_cast<int64_t>(beats.size()), expectedCount);  // about 5620 beats
    // ASSERT ends the test at the first wrong beat; a drift would otherwise print thousands of
    // failures.
    for (size_t k = 0; k < beats.size(); ++k) {
      ASSERT_EQ(beats[k].sample, OddBeatSample(static_cast<int64_t>(k))) << "beat " << k;
      ASSERT_EQ(beats[k].beat, static_cast<int32_t>(k));
    }
    EXPECT_TRUE(t.spansContiguous);
    EXPECT_EQ(t.spanEnd, s.clock());
  }
}

// Pausing at P for D samples moves every cue at or after P by exactly D, and nothing else.
TEST_F(SequencerTest, PauseShiftsTheRestOfThePieceByThePausedSpanOnly) {
  // The unpaused run to compare with. The piece ends at 576000, so running to 700000 catches all
  // its cues and the overshoot of the last step adds none.
  std::vector<SequencerCue> straight;
  {
    Sequencer s;
    Timeline t;
    s.SetBank(&bank);
    s.SetListener(&t);
    s.Play(Piece("Slow"), 1);
    while (s.clock() < 700000) s.Advance(441);
    straight = t.cues;
  }
  const int64_t pauses[] = {50000, 64000 /* exactly beat 2 */, 1};
  const int64_t held = 77777;
  for (int64_t at : pauses) {
    SCOPED_TRACE("pause at " + std::to_string(at));
    Sequencer s;
    Timeline t;
    s.SetBank(&bank);
    s.SetListener(&t);
    const int voice = s.Play(Piece("Slow"), 1);
    while (s.clock() < at) s.Advance(std::min<int64_t>(441, at - s.clock()));
    s.Pause(voice);
    const int64_t positionAtPause = s.voice(voice).position;
    EXPECT_EQ(positionAtPause, at);
    while (s.clock() < at + held) s.Advance(512);  // overshoots: held a little longer
    // 152 steps of 512 make the hold 77824 samples rather than 77777, so the shift is taken from
    // the clock.
    const int64_t resumedAt = s.clock();
    EXPECT_EQ(s.voice(voice).position, positionAtPause);
    s.Resume(voice);
    while (s.clock() < 700000 + resumedAt - at) s.Advance(441);

    // The pause's own cues have no counterpart in the straight run and would put the two lists out
    // of step.
    std::vector<SequencerCue> music;
    for (const auto& c : t.cues)
      if (c.kind != CueKind::Paused && c.kind != CueKind::Resumed) music.push_back(c);
    ASSERT_EQ(music.size(), straight.size());
    for (size_t i = 0; i < music.size(); ++i) {
      // A cue on the pause sample itself is still to come: paused at 64000, beat 2 moves to 141824
      // while beat 1 stays at 32000.
      const int64_t shift = straight[i].sample >= at ? resumedAt - at : 0;
      EXPECT_EQ(music[i].kind, straight[i].kind) << i;
      EXPECT_EQ(music[i].sample, straight[i].sample + shift) << i;
      EXPECT_EQ(music[i].position, straight[i].position) << i;
    }
  }
}

TEST_F(SequencerTest, CuesOfOneSampleComeInAFixedOrder) {
  seq.SetNotesWanted(true);
  seq.Play(Piece("Slow"), 1);
  seq.Advance(1);
  std::vector<CueKind> kinds;
  for (const auto& c : timeline.cues) kinds.push_back(c.kind);
  // Drums have a note at tick 0; the lead's first note is at tick 3.
  EXPECT_EQ(kinds, (std::vector<CueKind>{CueKind::Started, CueKind::Entry, CueKind::Bar,
                                         CueKind::Beat, CueKind::Note}));
  // The end: the last beat is beat 15; exit at 16 beats, the tail ends 2 beats later.
  timeline.cues.clear();
  AdvanceTo(600000, 1024);
  const auto exits = timeline.Of(CueKind::Exit);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].sample, 512000);
  // Beat 15 is the last: neither the exit sample nor the two beats of tail after it tell a beat.
  EXPECT_EQ(timeline.Of(CueKind::Beat).back().sample, 480000);
  const auto finished = timeline.Of(CueKind::Finished);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].sample, 576000);
  EXPECT_FALSE(finished[0].stopped);
  EXPECT_TRUE(timeline.Of(CueKind::Note).back().sample < 512000);
}

TEST_F(SequencerTest, ALoopStartsItsNextPassAtTheExitCue) {
  bank = [] {
    auto json = SoundTestBank();
    json["pieces"][1]["loop"] = true;
    json["pieces"][1]["exitCueBeats"] = 5;  // 3 beats a pass after the 2-beat lead-in
    std::vector<std::string> errors;
    return *SoundBank::Parse(json.dump(), "loop", errors);
  }();
  seq.Play(Piece("Odd"), 1);
  // With three beats a pass, beat 6 opens the third pass; the extra 1000 samples absorb any
  // rounding between OddBeatSample(6) and e0 + 2 * pass.
  AdvanceTo(OddBeatSample(6) + 1000, 300);  // into the third pass, before its second beat
  std::vector<std::pair<CueKind, int64_t>> got;
  for (const auto& c : timeline.cues)
    if (c.kind != CueKind::Started) got.push_back({c.kind, c.sample});
  const int64_t pass = OddBeatSample(3) - OddBeatSample(0);
  const int64_t e0 = OddBeatSample(0);
  // At each seam Exit comes before Entry on the same sample, bar and beat start afresh, and no
  // Finished is told.
  const std::vector<std::pair<CueKind, int64_t>> want = {
      {CueKind::Entry, e0},
      {CueKind::Bar, e0},
      {CueKind::Beat, e0},
      {CueKind::Beat, OddBeatSample(1)},
      {CueKind::Beat, OddBeatSample(2)},
      {CueKind::Exit, e0 + pass},
      {CueKind::Entry, e0 + pass},
      {CueKind::Bar, e0 + pass},
      {CueKind::Beat, e0 + pass},
      {CueKind::Beat, e0 + pass + OddBeatSample(1) - e0},
      {CueKind::Beat, e0 + pass + OddBeatSample(2) - e0},
      {CueKind::Exit, e0 + 2 * pass},
      {CueKind::Entry, e0 + 2 * pass},
      {CueKind::Bar, e0 + 2 * pass},
      {CueKind::Beat, e0 + 2 * pass},
  };
  EXPECT_EQ(got, want);
  // Passes count from 0, so the third one is 2.
  EXPECT_EQ(timeline.Of(CueKind::Entry).back().pass, 2);
}

// Advance skips the voices while the next cue lies ahead; a voice started in that stretch
// must still tell its cues from its own first sample.
TEST_F(SequencerTest, AVoiceStartedBetweenAnotherVoicesBeatsTellsItsCuesOnTime) {
  seq.Play(Piece("Slow"), 1);  // beats every 32000 samples
  AdvanceTo(1000, 1000);
  AdvanceTo(5000, 800);  // steps with nothing due
  timeline.cues.clear();
  seq.Play(Piece("Blip"), 2);  // 120 BPM: entry now, exit one beat (24000) later
  AdvanceTo(40000, 800);
  std::vector<std::pair<CueKind, int64_t>> got;
  for (const auto& c : timeline.cues) got.push_back({c.kind, c.sample});
  // "Blip" has no tail, so Exit and Finished share 5000 + 24000 = 29000. "Slow" plays on another
  // bus and still tells its beat at 32000.
  const std::vector<std::pair<CueKind, int64_t>> want = {
      {CueKind::Started, 5000}, {CueKind::Entry, 5000}, {CueKind::Bar, 5000},
      {CueKind::Beat, 5000},    {CueKind::Exit, 29000}, {CueKind::Finished, 29000},
      {CueKind::Beat, 32000},
  };
  EXPECT_EQ(got, want);
}

TEST_F(SequencerTest, AFullBusStopsItsOldestVoiceForTheNewPiece) {
  const int first = seq.Play(Piece("Slow"), 1);
  seq.Advance(1000);
  const int second = seq.Play(Piece("Odd"), 2);  // "Songs" has one voice
  ASSERT_GE(second, 0);
  // The new voice may take over the same slot, so an active slot is fine as long as it no longer
  // carries playing id 1.
  EXPECT_FALSE(seq.voice(first).active && seq.voice(first).playingId == 1);
  const auto finished = timeline.Of(CueKind::Finished);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].playingId, 1u);
  EXPECT_TRUE(finished[0].stopped);
  EXPECT_EQ(finished[0].sample, 1000);
  EXPECT_EQ(seq.NewestOnBus(bank.FindBus("Songs")), second);
  // "Effects" has two: a third blip replaces the oldest of them only.
  const int blipA = seq.Play(Piece("Blip"), 3);
  seq.Play(Piece("Blip"), 4);
  seq.Play(Piece("Blip"), 5);
  EXPECT_EQ(timeline.Of(CueKind::Finished).back().playingId, 3u);
  EXPECT_NE(seq.voice(blipA).playingId, 3u);
  EXPECT_TRUE(seq.voice(second).active);
}

}  // namespace
