/*
 * Runs a started MusicController against a recording sound port and compares the exact text and
 * order of the calls it makes. Input arrives by direct method calls, through the cleaning area's
 * static OnHit and OnMiss channels, or through Fire, which plays back an engine callback for the
 * latest posting of an event. Results are read from sound.calls or from small listeners on the
 * controller's own static channels. A callback can be fired only after the controller has posted
 * that event with callbacks, so those tests start or resume a piece first.
 */
#include "game/music/MusicController.h"

#include <string>
#include <vector>

#include "game/judging/CleaningArea.h"
#include "game/music/RecordingSoundPort.h"
#include "support/EngineFixture.h"

using platform::sound::CallbackKind;

namespace {

class MusicControllerTest : public EngineFixture {
 protected:
  // The recorder goes in after the base set-up, because that set-up puts the platform's engine
  // back and would replace it.
  void SetUp() override {
    EngineFixture::SetUp();
    sound.Install();
  }

  // A started controller on "MusicController" with a list of `names` pieces.
  MusicController* MakeController(std::vector<std::string> names = {"Tut", "Song1", "Song2",
                                                                    "Song3"}) {
    auto* mc = Make("MusicController")->AddComponent<MusicController>();
    // The list is filled before the first Step, so it is already in place when the component
    // starts.
    mc->musicsNames = std::move(names);
    Step();  // started: listening to the cleaning area
    // Drops whatever the start recorded, so a test can compare the whole of sound.calls with its
    // own expectation.
    sound.Clear();
    return mc;
  }

  // As a member of the derived fixture it is destroyed before the EngineFixture base, and its
  // destructor sets the port to null.
  RecordingSoundPort sound;
};

// Which channels a callback reached, in order.
struct ChannelLog {
  // Beat and callback lines carry the numeric code, as in "onBeat 256"; the other channels pass no
  // data, so their lines are the bare name.
  std::vector<std::string> lines;
  void Beat(const MusicData& d) { lines.push_back("onBeat " + std::to_string(d.Code())); }
  void Any(const MusicData& d) { lines.push_back("callback " + std::to_string(d.Code())); }
  void Entry() { lines.push_back("onEntry"); }
  void Exit() { lines.push_back("onExit"); }
  void CountdownExit() { lines.push_back("onCountdownExit"); }
  // Subscribes by address, so the log must stay where it is from here until its destructor runs.
  void Listen() {
    MusicController::onBeat.Subscribe(this, &ChannelLog::Beat);
    MusicController::callback.Subscribe(this, &ChannelLog::Any);
    MusicController::onEntry.Subscribe(this, &ChannelLog::Entry);
    MusicController::onExit.Subscribe(this, &ChannelLog::Exit);
    MusicController::onCountdownExit.Subscribe(this, &ChannelLog::CountdownExit);
  }
  // The channels are static and outlive the log. Without this, a log made for one case would still
  // be called, after its end, by the callbacks of the next case.
  ~ChannelLog() {
    MusicController::onBeat.Unsubscribe(this, &ChannelLog::Beat);
    MusicController::callback.Unsubscribe(this, &ChannelLog::Any);
    MusicController::onEntry.Unsubscribe(this, &ChannelLog::Entry);
    MusicController::onExit.Unsubscribe(this, &ChannelLog::Exit);
    MusicController::onCountdownExit.Unsubscribe(this, &ChannelLog::CountdownExit);
  }
};

TEST_F(MusicControllerTest, StartMusicPlaysTheTutorialPieceOnlyInTheTutorial) {
  struct Case {
    Phase phase;
    const char* post;
  };
  // The mask is the sum of the callback kinds asked for: 256 for beats, 1024 for entry and 2048
  // for exit give 3328. The cookie ends in the index of the piece, 0 for Tut and 1 for Song1.
  const Case cases[] = {
      {Phase::TUTORIAL, "post Tut mask 3328 cookie MusicController0"},
      {Phase::NOOB, "post Song1 mask 3328 cookie MusicController1"},
      {Phase::EASY, "post Song1 mask 3328 cookie MusicController1"},
      {Phase::INTERMEDIATE, "post Song1 mask 3328 cookie MusicController1"},
      {Phase::HARD, "post Song1 mask 3328 cookie MusicController1"},
      {Phase::ETERNALLOOP, "post Song1 mask 3328 cookie MusicController1"},
  };
  MusicController* mc = MakeController();
  for (const Case& c : cases) {
    SCOPED_TRACE(ToString(c.phase));
    // Starts each case from a piece that no case expects, so the posted name must come from the
    // phase and not from the index left behind.
    mc->currentMusic = 2;
    sound.Clear();
    mc->StartMusic(c.phase);
    EXPECT_EQ(sound.calls, std::vector<std::string>{c.post});
    // The objects list runs parallel to calls, so entry 0 belongs to the one post: it must be made
    // on the controller's own object. With no call recorded, at() throws instead of reading past
    // the end.
    EXPECT_EQ(sound.objects.at(0).get(), &mc->object());
  }
}

TEST_F(MusicControllerTest, NextMusicWrapsToOneAndNeverBackToTheTutorialPiece) {
  struct Case {
    size_t names;
    int from;
    bool reset;
    int to;
  };
  // With four names the valid indexes are 0 to 3: from 3 the next would be 4, so it wraps to 1.
  // With two names, 1 is the only game piece and follows itself. A reset gives 1 from wherever it
  // starts.
  const Case cases[] = {
      {4, 0, false, 1}, {4, 1, false, 2}, {4, 2, false, 3}, {4, 3, false, 1}, {4, 2, true, 1},
      {4, 0, true, 1},  {2, 0, false, 1}, {2, 1, false, 1}, {3, 2, false, 1},
  };
  MusicController* mc = MakeController();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.names << " names, from " << c.from);
    // The list changes size under a controller that is already running, so NextMusic has to read
    // the length at the time of the call.
    mc->musicsNames.assign(c.names, "Piece");
    mc->currentMusic = c.from;
    mc->NextMusic(c.reset);
    EXPECT_EQ(mc->GetCurrentMusicIndex(), c.to);
  }
}

TEST_F(MusicControllerTest, HitsAndMissesSetTheKindsInstrumentInTheCurrentColumn) {
  struct Case {
    ObjectType obj;
    const char* game;      // parameter with a game piece current
    const char* tutorial;  // with the tutorial piece current
  };
  // A null name marks a kind without an instrument: its hits and misses must make no sound call at
  // all.
  const Case cases[] = {
      {ObjectType::TABLE, "Bass_Volume", "Tut_Hats_Volume"},
      {ObjectType::SOFA, "Lead_Volume", "Tut_Tamb_Volume"},
      {ObjectType::TRASH, "Chords_Volume", "Tut_Bass_Volume"},
      {ObjectType::DRUNK, "Drums_Volume", "Tut_Snare_Volume"},
      {ObjectType::LIQUID, nullptr, nullptr},
      {ObjectType::NONE, nullptr, nullptr},
  };
  MusicController* mc = MakeController();
  for (const Case& c : cases) {
    // Index 0 selects the tutorial column; 1 and 3 stand for the game pieces, which share one
    // column whatever their index.
    for (int music : {0, 1, 3}) {
      SCOPED_TRACE(testing::Message() << ToString(c.obj) << " at piece " << music);
      mc->currentMusic = music;
      const char* param = music == 0 ? c.tutorial : c.game;
      sound.Clear();
      // Through the cleaning area's channels, as in a run; grade and input type are not read.
      CleaningArea::OnHit.Raise(c.obj, InputGrade::GOOD);
      CleaningArea::OnMiss.Raise(c.obj, InputType::SWIPE_LEFT);
      // The branch is needed because a null name cannot be joined to a string. For the other kinds
      // a hit sets the instrument to 100 and the miss after it sets it to 0.
      if (param)
        EXPECT_EQ(sound.calls, (std::vector<std::string>{std::string("param ") + param + " 100",
                                                         std::string("param ") + param + " 0"}));
      else
        EXPECT_TRUE(sound.calls.empty());
    }
  }
}

TEST_F(MusicControllerTest, DestroyedControllerNoLongerHearsTheCleaningArea) {
  MusicController* mc = MakeController();
  world().Destroy(&mc->object());
  Step();
  CleaningArea::OnHit.Raise(ObjectType::TRASH, InputGrade::GOOD);
  EXPECT_TRUE(sound.calls.empty());
  // Counted separately, because an empty call list alone would also fit a listener that is still
  // subscribed but does nothing.
  EXPECT_EQ(CleaningArea::OnHit.Count(), 0u);
}

TEST_F(MusicControllerTest, MusicCallbacksReachTheirKindsChannelThenCallback) {
  struct Case {
    uint32_t kind;
    std::vector<std::string> expected;
  };
  // The order inside each list matters: the specific channel is raised before the general one.
  const Case cases[] = {
      {256, {"onBeat 256", "callback 256"}},
      {1024, {"onEntry", "callback 1024"}},
      {2048, {"onExit", "callback 2048"}},
      // Any other kind of the engine (bar, finished, an unknown code) reaches only callback.
      {512, {"callback 512"}},
      {4096, {"callback 4096"}},
      {1u << 20, {"callback 1048576"}},
  };
  MusicController* mc = MakeController();
  mc->StartMusic(Phase::NOOB);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ChannelLog log;
    log.Listen();
    // Fire does not look at the posting's mask, so kinds outside 3328, such as 512, can be
    // delivered here as well. A false result would mean the piece was never posted with callbacks.
    ASSERT_TRUE(sound.Fire("Song1", c.kind));
    EXPECT_EQ(log.lines, c.expected);
  }
}

TEST_F(MusicControllerTest, BeatStoresTheBeatDurationAndCarriesTheCallbackUnchanged) {
  MusicController* mc = MakeController();
  mc->StartMusic(Phase::EASY);
  EXPECT_EQ(MusicController::GetBeat(), 0.0f);

  struct Seen {
    MusicData data;
    int beats = 0;
    void Beat(const MusicData& d) {
      // Copied, because the values are checked after the callback has returned.
      data = d;
      ++beats;
    }
  } seen;
  MusicController::onBeat.Subscribe(&seen, &Seen::Beat);
  sound.Fire("Song1", 512, 0.6f, 1200, 90000);  // a bar leaves the beat alone
  EXPECT_EQ(MusicController::GetBeat(), 0.0f);
  sound.Fire("Song1", 256, 0.6f, 1200, 90000);
  // Exact comparison works because the duration is stored as it came, with no arithmetic on it.
  EXPECT_EQ(MusicController::GetBeat(), 0.6f);
  ASSERT_EQ(seen.beats, 1);
  EXPECT_EQ(seen.data.Code(), 256u);
  // The cookie may be empty, so this has to hold before the next line reads through it.
  ASSERT_TRUE(seen.data.inCookie);
  EXPECT_EQ(*seen.data.inCookie, "MusicController1");
  EXPECT_EQ(seen.data.BeatDuration(), 0.6f);
  EXPECT_EQ(seen.data.CurrentPosition(), 1200);
  EXPECT_EQ(seen.data.ActiveDuration(), 90000);
}

TEST_F(MusicControllerTest, CountInEndsOnlyAtItsExit) {
  MusicController* mc = MakeController();
  mc->currentMusic = 2;
  // The switch to the held piece comes before the count-in is posted. Mask 2304 is 256 + 2048, so
  // the count-in asks for beats and its exit but not for its entry. Its cookie adds the event name
  // to the index.
  mc->ResumeMusic();
  EXPECT_EQ(sound.calls,
            (std::vector<std::string>{
                "switch Song Song2",
                "post Play_Countdown mask 2304 cookie MusicController2Play_Countdown"}));

  ChannelLog log;
  log.Listen();
  // Its beats show the count on screen; they end nothing.
  struct Beats {
    int count = 0;
    void Beat(const MusicData&) { ++count; }
  } beats;
  MusicController::onCountdownBeat.Subscribe(&beats, &Beats::Beat);
  for (uint32_t kind : {256u, 512u, 1024u, 4096u}) {
    SCOPED_TRACE(kind);
    // Clear empties calls and objects but keeps the postings, so Fire still finds the count-in.
    sound.Clear();
    sound.Fire("Play_Countdown", kind);
    // The log listens to both onBeat and callback, so this also shows that a count-in's beat is
    // kept out of the channels for the pieces.
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(sound.calls.empty());
  }
  // The exit: the listeners first (they unfreeze the game), then the held piece goes on.
  struct Order {
    RecordingSoundPort* sound;
    // A start value that the run cannot produce, so a later 0 proves that the handler ran.
    size_t callsAtRaise = 99;
    void Exit() { callsAtRaise = sound->calls.size(); }
  } order{&sound};
  MusicController::onCountdownExit.Subscribe(&order, &Order::Exit);
  // Of the four kinds fired above only 256 is a beat, hence one.
  EXPECT_EQ(beats.count, 1);
  MusicController::onCountdownBeat.Unsubscribe(&beats, &Beats::Beat);
  sound.Fire("Play_Countdown", 2048);
  EXPECT_EQ(log.lines, std::vector<std::string>{"onCountdownExit"});
  // The loop left the call list empty, so 0 here means the listener ran before Resume_Songs was
  // posted.
  EXPECT_EQ(order.callsAtRaise, 0u);
  EXPECT_EQ(sound.calls, std::vector<std::string>{"post Resume_Songs"});
}

// Stopping takes two posts, the menu's before the songs', while pausing takes one. The power-up
// parameter runs opposite to the instruments: 0 when it starts and 100 when it stops.
TEST_F(MusicControllerTest, TransportEvents) {
  MusicController* mc = MakeController();
  mc->PauseMusic();
  mc->StopMusic();
  mc->PlayPowerUp();
  mc->StopPowerUp();
  EXPECT_EQ(sound.calls,
            (std::vector<std::string>{"post Pause_Songs", "post Stop_Menu", "post Stop_Songs",
                                      "param Power_Up 0", "param Power_Up 100"}));
}

TEST_F(MusicControllerTest, DeathRestoresEveryInstrumentOfTheColumnThenPlaysTheDeathSound) {
  MusicController* mc = MakeController();
  mc->currentMusic = 2;
  // A miss leaves its instrument at 0, so all four of the current column go back to 100 before the
  // death sound is posted. Index 2 uses the game column, index 0 the tutorial one.
  mc->death();
  EXPECT_EQ(sound.calls, (std::vector<std::string>{
                             "param Drums_Volume 100", "param Chords_Volume 100",
                             "param Bass_Volume 100", "param Lead_Volume 100", "post Play_Death"}));
  sound.Clear();
  mc->currentMusic = 0;
  mc->death();
  EXPECT_EQ(sound.calls,
            (std::vector<std::string>{"param Tut_Snare_Volume 100", "param Tut_Bass_Volume 100",
                                      "param Tut_Hats_Volume 100", "param Tut_Tamb_Volume 100",
                                      "post Play_Death"}));
}

TEST_F(MusicControllerTest, SecondControllerDestroysItsOwnObject) {
  MusicController* first = MakeController();
  engine::SceneObject* second = Make("MusicController (2)");
  second->AddComponent<MusicController>();
  // Already true before any Step: the duplicate gives itself up while it is being added.
  EXPECT_TRUE(second->destroyed());
  Step();
  EXPECT_EQ(MusicController::musicController.get(), first);
  // Only the first listens: one hit sets one parameter.
  CleaningArea::OnHit.Raise(ObjectType::SOFA, InputGrade::GREAT);
  // A second listener would have recorded this line twice. The tutorial parameter shows that a new
  // controller's index is 0.
  EXPECT_EQ(sound.calls, std::vector<std::string>{"param Tut_Tamb_Volume 100"});
}

TEST_F(MusicControllerTest, CallbackOfAPieceWhoseControllerIsGoneIsDropped) {
  // The songs bus plays on across a scene reload; the old controller's callbacks must not reach
  // freed memory or raise the channels for the new scene.
  MusicController* mc = MakeController();
  mc->StartMusic(Phase::NOOB);
  world().Destroy(&mc->object());
  Step();
  ChannelLog log;
  log.Listen();
  // True says only that a posting was found. The recorder keeps it after the controller has gone
  // and passes on the handle of the destroyed object as the owner.
  EXPECT_TRUE(sound.Fire("Song1", 256));
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(MusicControllerTest, IndexOutsideTheListIsReportedNotPlayed) {
  MusicController* mc = MakeController({"Tut", "Song1"});
  // Two names make 0 and 1 valid, so 2 is the first index past the end.
  mc->currentMusic = 2;
  mc->PlayMusic();
  mc->ResumeMusic();
  // Neither the piece, the switch nor the count-in may be requested for a bad index.
  EXPECT_TRUE(sound.calls.empty());
  EXPECT_TRUE(LogContains("give musicsNames the tutorial piece"));
}

}  // namespace
