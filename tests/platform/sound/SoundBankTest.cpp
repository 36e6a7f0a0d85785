/*
 * Checks bank loading from both ends: the shipped bank must hold the names, lengths, tempos and
 * instruments the game relies on, and a damaged bank must be refused with an error line that tells
 * the problem. Shipped data is loaded through a SoundEngine and read back from its tables, where a
 * name is first looked up as an index. Broken cases take the small test bank as JSON, change it
 * and load its text into a new engine, whose log lines are then searched. The captured log
 * outlives each engine, so it is cleared between cases.
 */
#include "platform/sound/SoundBank.h"

#include <algorithm>
#include <functional>
#include <string>

#include "platform/sound/SoundEngine.h"
#include "platform/sound/SoundFixture.h"
#include "support/EngineFixture.h"

using nlohmann::json;
using platform::sound::CallbackKind;
using platform::sound::SoundBank;
using platform::sound::SoundEngine;

namespace {

class SoundBankTest : public EngineFixture {};

// ---- the bank the game ships

TEST_F(SoundBankTest, ShippedBankHasEveryNameTheGamePostsAndSets) {
  SoundEngine sound;
  ASSERT_TRUE(sound.LoadBank(SoundEngine::DefaultBankPath()));
  const SoundBank& bank = sound.bank();
  for (const char* event :
       {"Song_Tutorial", "Song_1", "Song_2", "Song_3", "Pause_Songs", "Resume_Songs", "Stop_Menu",
        "Stop_Songs", "Play_Countdown", "Play_Death", "Play_Menu", "Play_Click"})
    EXPECT_GE(bank.FindEvent(event), 0) << event;
  // Read straight after loading, before anything sets them, so 100 is the starting value of each
  // parameter.
  for (const char* param :
       {"Bass_Volume", "Lead_Volume", "Chords_Volume", "Drums_Volume", "Tut_Hats_Volume",
        "Tut_Tamb_Volume", "Tut_Bass_Volume", "Tut_Snare_Volume", "Power_Up"})
    EXPECT_EQ(sound.parameter(param), 100.0f) << param;

  // Each piece name is an event and a state of "Song", and has its own count-in that reports
  // only its exit.
  const int song = bank.FindSwitch("Song");
  // A missing switch gives a negative index, which must not reach the lookup below, so the test
  // stops here.
  ASSERT_GE(song, 0);
  const auto& group = bank.switches()[static_cast<size_t>(song)];
  // The order counts too: the countdown's pieceForState is indexed by a state's place in this
  // list.
  EXPECT_EQ(group.states,
            (std::vector<std::string>{"Song_Tutorial", "Song_1", "Song_2", "Song_3"}));
  const auto& countdown = bank.events()[static_cast<size_t>(bank.FindEvent("Play_Countdown"))];
  ASSERT_EQ(countdown.actions.size(), 1u);
  for (size_t s = 0; s < group.states.size(); ++s) {
    const auto& countIn = bank.pieces()[static_cast<size_t>(countdown.actions[0].pieceForState[s])];
    const auto& piece = bank.pieces()[static_cast<size_t>(bank.FindPiece(group.states[s]))];
    // Beats (the count shown on screen) and the exit (the game moves again).
    EXPECT_EQ(countIn.reports,
              platform::sound::Bit(CallbackKind::Beat) | platform::sound::Bit(CallbackKind::Exit))
        << countIn.name;
    EXPECT_EQ(countIn.tempoMilli, piece.tempoMilli) << "count-in in the tempo of " << piece.name;
    EXPECT_GE(countIn.exitCueBeats, 3);
    EXPECT_LE(countIn.exitCueBeats, 8);
  }
}

TEST_F(SoundBankTest, ShippedPiecesHavePhoneGameLengthsAndTheRightInstruments) {
  SoundEngine sound;
  ASSERT_TRUE(sound.LoadBank(SoundEngine::DefaultBankPath()));
  const SoundBank& bank = sound.bank();
  // Names of the parameters that control the piece's stems. A stem with a negative index has none
  // and is skipped. Sorting makes the result independent of the stem order, but a parameter used
  // by two stems appears twice and fails the comparison.
  auto controlled = [&](const SoundBank::Piece& piece) {
    std::vector<std::string> names;
    for (const auto& stem : piece.stems)
      if (stem.parameter >= 0)
        names.push_back(bank.parameters()[static_cast<size_t>(stem.parameter)].name);
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<int64_t> tempos;
  for (const char* name : {"Song_1", "Song_2", "Song_3"}) {
    const auto& piece = bank.pieces()[static_cast<size_t>(bank.FindPiece(name))];
    const double seconds = static_cast<double>(piece.activeSamples()) / 48000.0;
    EXPECT_GE(seconds, 60.0) << name;
    EXPECT_LE(seconds, 95.0) << name;
    EXPECT_GE(piece.tempoMilli, 90000) << name;
    EXPECT_LE(piece.tempoMilli, 140000) << name;
    // At 120 BPM a beat lasts 0.5 s, so the tail needs four beats; at 90 BPM three are just
    // enough.
    EXPECT_GE(piece.tailBeats * 60.0 / (piece.tempoMilli / 1000.0), 2.0)
        << name << ": the stage clear stops the music 2 s after the exit cue";
    EXPECT_EQ(controlled(piece), (std::vector<std::string>{"Bass_Volume", "Chords_Volume",
                                                           "Drums_Volume", "Lead_Volume"}));
    tempos.push_back(piece.tempoMilli);
  }
  EXPECT_NE(tempos.front(), tempos.back());

  // The tutorial must outlast two passes of its four obstacles, one at a time, at the slowest
  // lanes: speed = beat / 3 + laneLength / (16 * beat); each obstacle travels the lane, is
  // cleaned, and the next waits for the following beat. With lanes of 11 units at 90 bpm that is
  // 8 * (8.8 + 0.67) + 1.3 = 77 s; ask for a quarter more, for misses.
  const auto& tutorial = bank.pieces()[static_cast<size_t>(bank.FindPiece("Song_Tutorial"))];
  EXPECT_EQ(controlled(tutorial),
            (std::vector<std::string>{"Tut_Bass_Volume", "Tut_Hats_Volume", "Tut_Snare_Volume",
                                      "Tut_Tamb_Volume"}));
  const double beat = 60.0 / (static_cast<double>(tutorial.tempoMilli) / 1000.0);
  const double laneLength = 11.0;
  // At 90 BPM the beat is 0.667 s, the speed 0.222 + 1.031 = 1.253 units a second, and the travel
  // 8.78 s.
  const double travel = laneLength / (beat / 3.0 + laneLength / (16.0 * beat));
  const double needed = 2 * 4 * (travel + beat) + 2 * beat;
  // At 90 BPM `needed` is about 76.9 s, so the piece must last at least 96 s. The bound moves with
  // the tempo, which is read from the bank.
  EXPECT_GE(static_cast<double>(tutorial.activeSamples()) / 48000.0, 1.25 * needed);
}

// ---- broken banks

struct BrokenBank {
  const char* name;
  std::function<void(json&)> breakIt;
  const char* logged;  // a fragment of the error line
};

// Returns a reference into the bank, so assigning or erasing through it changes the bank itself.
json& PieceNamed(json& bank, const char* name) {
  for (json& p : bank["pieces"])
    if (p["name"] == name) return p;
  // A mistyped name ends the test with an exception; otherwise a case could go on with an unbroken
  // bank.
  throw std::logic_error("no such piece in the test bank");
}

// Each edit is applied to a fresh copy of the test bank. A refusal alone would not show which
// check refused it, so each case also names a fragment of the expected message.
const BrokenBank kBrokenBanks[] = {
    {"missing tempo", [](json& b) { PieceNamed(b, "Slow").erase("tempo"); },
     "\"tempo\" is missing"},
    {"negative tempo", [](json& b) { PieceNamed(b, "Slow")["tempo"] = -90; },
     "\"tempo\" must be a positive number"},
    {"tempo as text", [](json& b) { PieceNamed(b, "Slow")["tempo"] = "fast"; },
     "\"tempo\" must be a positive number"},
    {"tempo finer than a thousandth", [](json& b) { PieceNamed(b, "Odd")["tempo"] = 93.7001; },
     "more than three decimals"},
    {"exit before entry",
     [](json& b) {
       // Both cues are set because beat 4 alone would be a valid exit for "Slow", whose entry is
       // at beat 0.
       PieceNamed(b, "Slow")["entryCueBeats"] = 8;
       PieceNamed(b, "Slow")["exitCueBeats"] = 4;
     },
     "must come after the entry cue"},
    {"exit at the entry", [](json& b) { PieceNamed(b, "Slow")["exitCueBeats"] = 0; },
     "must come after the entry cue"},
    {"unknown parameter of a stem",
     [](json& b) { PieceNamed(b, "Slow")["stems"][0]["parameter"] = "Cowbell_Volume"; },
     "\"Cowbell_Volume\", which is not in \"parameters\""},
    {"count-in resuming an unknown bus",
     [](json& b) { PieceNamed(b, "CountIn_Slow")["resumesAtExit"] = "Song"; },
     "\"resumesAtExit\" names \"Song\", which is not in \"buses\""},
    {"stem trim beyond +24 dB", [](json& b) { PieceNamed(b, "Slow")["stems"][0]["gainDb"] = 40; },
     "\"gainDb\" must be a trim in decibels from -60 to 24"},
    {"unknown parameter of a bus", [](json& b) { b["buses"][0]["lowpass"] = "Nope"; },
     "which is not in \"parameters\""},
    {"unknown piece of an event", [](json& b) { b["events"][0]["actions"][0]["piece"] = "Song_9"; },
     "\"Song_9\", which is not in \"pieces\""},
    {"unknown bus of a piece", [](json& b) { PieceNamed(b, "Slow")["bus"] = "Music"; },
     "\"Music\", which is not in \"buses\""},
    {"switch state with no piece", [](json& b) { b["switches"][0]["states"].push_back("Fast"); },
     "\"Fast\" of \"Song\" picks no piece"},
    {"two events of one name", [](json& b) { b["events"][1]["name"] = "Slow"; },
     "a second event named \"Slow\""},
    {"note outside its pattern",
     [](json& b) {
       PieceNamed(b, "Slow")["stems"][0]["notes"][0] = {16, 36, 1, 100};
     },
     "note 0 [16,36,1,100] must be"},
    {"unknown action", [](json& b) { b["events"][2]["actions"][0]["do"] = "hold"; },
     "\"do\" must be one of"},
    {"more voices than the sequencer has", [](json& b) { b["buses"][2]["voices"] = 15; },
     "the sequencer has 16"},
    {"ending of an unknown piece", [](json& b) { PieceNamed(b, "Slow")["ending"] = "Coda"; },
     "\"ending\" names \"Coda\", which is not in \"pieces\""},
    {"piece ending itself", [](json& b) { PieceNamed(b, "Slow")["ending"] = "Slow"; },
     "must be another piece that neither loops nor has an ending of its own"},
    {"unknown version", [](json& b) { b["version"] = 2; }, "this build reads version 1"},
    {"no pieces", [](json& b) { b.erase("pieces"); }, "\"pieces\" is missing"},
    {"a list instead of the bank",
     [](json& b) {
       b = json::array({1, 2});
     },
     "must be an object"},
};

TEST_F(SoundBankTest, BrokenBankIsLoggedAndLeavesASilentEngineThatStillRuns) {
  for (const BrokenBank& c : kBrokenBanks) {
    SCOPED_TRACE(c.name);
    // Every case logs "not loaded", so lines left from the previous one would satisfy this one's
    // checks.
    engine::Log::ClearCaptured();
    json bank = SoundTestBank();
    c.breakIt(bank);
    SoundEngine sound;
    // Attached to the test world so that Step below moves the engine's clock; a refused bank must
    // not prevent that.
    sound.AttachTo(world());
    EXPECT_FALSE(sound.LoadBankText(bank.dump(), "broken"));
    EXPECT_FALSE(sound.hasBank());
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "not loaded")) << c.name;
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, c.logged)) << c.name;
    // Runs on, silently: events are unknown, frames pass.
    EXPECT_EQ(sound.Post(
                  "Slow", nullptr, platform::sound::kAllCallbackKinds,
                  [](CallbackKind, const platform::sound::CallbackInfo&) { FAIL(); }, "c"),
              0u);
    EXPECT_TRUE(LogContains("no sound bank is loaded"));
    Step(3);
    EXPECT_GT(sound.clock(), 0);
    EXPECT_FALSE(sound.playing("Songs").has_value());
  }
}

// A problem repeated 280,000 times is not 280,000 lines: the first twenty, then one that counts
// the rest.
TEST_F(SoundBankTest, AProblemRepeatedThousandsOfTimesIsCountedNotListed) {
  json bank = SoundTestBank();
  json& notes = PieceNamed(bank, "Slow")["stems"][0]["notes"];
  // The -1 makes each added note invalid, one problem apiece; the notes already there are valid
  // and add nothing to the count.
  for (int i = 0; i < 280000; ++i) notes.push_back({-1, 36, 1, 100});
  engine::Log::ClearCaptured();
  SoundEngine sound;
  EXPECT_FALSE(sound.LoadBankText(bank.dump(), "bank.json"));
  const auto& lines = engine::Log::Captured();
  EXPECT_EQ(lines.size(), 1u + 20u + 1u) << "the header, twenty problems, the count";
  EXPECT_TRUE(LogContains("bank.json: ... and 279,980 more problems"));
}

TEST_F(SoundBankTest, UnreadableFilesAreLoggedWithTheirPlace) {
  // Text cut off in the middle and no text at all both fail as JSON, before any rule of the bank
  // is checked. The message starts with the name given to LoadBankText.
  const struct {
    const char* text;
    const char* logged;
  } cases[] = {
      {"{ \"version\": 1, ", "JSON"},
      {"", "JSON"},
  };
  for (const auto& c : cases) {
    engine::Log::ClearCaptured();
    SoundEngine sound;
    EXPECT_FALSE(sound.LoadBankText(c.text, "bank.json"));
    EXPECT_TRUE(LogContains(std::string("bank.json: ") + c.logged)) << c.text;
  }
  SoundEngine sound;
  EXPECT_FALSE(sound.LoadBank("/nonexistent/sound/bank.json"));
  EXPECT_TRUE(LogContains("/nonexistent/sound/bank.json: the file cannot be read"));
}

TEST_F(SoundBankTest, TimingOfTheTestBankIsExact) {
  std::vector<std::string> errors;
  auto bank = SoundBank::Parse(SoundTestBank().dump(), "test", errors);
  ASSERT_TRUE(bank) << (errors.empty() ? "" : errors[0]);
  const auto& slow = bank->pieces()[static_cast<size_t>(bank->FindPiece("Slow"))];
  EXPECT_EQ(slow.entrySample, 0);
  // 90 BPM at 48000 samples a second makes 32000 samples a beat; the exit is at beat 16 and the
  // tail adds 2.
  EXPECT_EQ(slow.exitSample, 16 * 32000);
  EXPECT_EQ(slow.endSample, 18 * 32000);
  // Ticks are quarter beats here: 6 / 4 = 1.5.
  EXPECT_EQ(slow.TickSample(6), 48000);  // 1.5 beats of 32000
  const auto& odd = bank->pieces()[static_cast<size_t>(bank->FindPiece("Odd"))];
  // Held as an integer in thousandths, so 93.7 is exact, which it would not be as a binary
  // fraction.
  EXPECT_EQ(odd.tempoMilli, 93700);
  EXPECT_EQ(odd.entrySample, OddBeatSample(0));
  // A beat is 2880000 / 93.7 = 30736.39 samples. Adding up a beat length rounded to 30736 would be
  // about 1960 samples off by beat 5000, so the sample has to be worked out from the beat number.
  EXPECT_EQ(odd.BeatSample(5000), OddBeatSample(5000));
  EXPECT_EQ(odd.exitSample, OddBeatSample(6000));
}

}  // namespace
