// The game controller's run: start, beat clock, near-end test, stage clears and the phase
// ladder, hit and miss forwarding, loss, restart.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/run/GameFlowFixture.h"
#include "game/run/GameManager.h"
#include "game/screens/ContinueScreen.h"

namespace {

class GameManagerRunTest : public GameFlowFixture {
 protected:
  // Progress of a player past the tutorial (NOOB) or past NOOB too (EASY).
  void TutorialDone(bool skipBeatDone = false) {
    // Call this before EnterRun: StartGame picks the phase from these flags. With only the first
    // flag stored the run starts in NOOB, with both in EASY.
    settings().SetInt("TutorialDone", 1);
    if (skipBeatDone) settings().SetInt("SkipBeatDone", 1);
  }
};

// ---------------------------------------------------------------- the phase ladder

struct LadderCase {
  const char* name;
  bool tutorialDone;
  bool skipBeatDone;
  // How many of the fixture's four piece names are kept. Index 3 exists only with all four, and
  // the climb out of EASY, INTERMEDIATE and HARD depends on it.
  size_t musicNames;
  // Phase and music index of each piece played, in order.
  std::vector<std::pair<Phase, int>> pieces;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LadderCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const LadderCase& c, std::ostream* os) {
  *os << c.name;
}

// The flow fixture is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class PhaseLadderTest : public GameFlowFixture, public testing::WithParamInterface<LadderCase> {};

// The divisor expected in each phase. A smaller one means faster obstacles: on 6 units of lane
// with a 0.5 s beat, 8 gives 0.5 / 3 + 6 / 4 = 1.6667 units per second, while 4 gives 0.5 / 3 + 6
// / 2 = 3.1667.
int SpeedReducerOf(Phase p) {
  switch (p) {
    case Phase::TUTORIAL:
      return 16;
    case Phase::NOOB:
    case Phase::EASY:
      return 8;
    case Phase::INTERMEDIATE:
      return 4;
    case Phase::HARD:
      return 2;
    case Phase::ETERNALLOOP:
      return 1;
  }
  // Reached only by a value outside the enumerators; none of the divisors above is 0, so it cannot
  // pass for one of them.
  return 0;
}

// Plays the listed pieces one after another. At the start of each, the phase, the index, the
// posted piece and the spawner's settings must already be those of the new step, because
// PlayPieceAndClear ends just after the next piece is posted.
TEST_P(PhaseLadderTest, ClimbsOnTheIndexOfThePieceThatEnded) {
  const LadderCase& c = GetParam();
  if (c.tutorialDone) settings().SetInt("TutorialDone", 1);
  if (c.skipBeatDone) settings().SetInt("SkipBeatDone", 1);
  // Has to come before EnterRun, since the scene builder copies the names into the music
  // controller when the scene loads.
  musicNames.resize(c.musicNames);
  EnterRun();
  PlayIntro();
  for (size_t i = 0; i < c.pieces.size(); ++i) {
    const auto [phase, index] = c.pieces[i];
    SCOPED_TRACE(testing::Message() << "piece " << i << ": " << ToString(phase) << " on " << index);
    // A wrong phase or index stops the test here, as every later piece would be out of step and
    // only repeat the same failure.
    ASSERT_EQ(gm()->GetCurrentPhase(), phase);
    ASSERT_EQ(music()->GetCurrentMusicIndex(), index);
    EXPECT_EQ(LastPost(), "post " + musicNames[static_cast<size_t>(index)] +
                              " mask 3328 cookie MusicController" + std::to_string(index));
    EXPECT_EQ(gm()->speedReducer, SpeedReducerOf(phase));
    if (phase == Phase::NOOB) {
      EXPECT_TRUE(spawner()->beatSkip);
    }
    // The comparison relies on Phase declaring its values in the order of the ladder. TUTORIAL
    // falls under neither test, so beatSkip is left unchecked there.
    if (phase >= Phase::EASY) {
      EXPECT_FALSE(spawner()->beatSkip);
    }
    PlayPieceAndClear();
  }
  EXPECT_EQ(settings().GetInt("TutorialDone", 0), 1);
}

using P = Phase;
// In these lists the index after the last one is 1, never 0, which is the tutorial's piece. NOOB
// ends after index 1, so EASY starts on 2; the later phases end after index 3 and the next starts
// on 1. ETERNALLOOP has nothing above it and goes round 1, 2, 3, 1.
INSTANTIATE_TEST_SUITE_P(
    Runs, PhaseLadderTest,
    testing::Values(
        LadderCase{"FromTutorial",
                   false,
                   false,
                   4,
                   {{P::TUTORIAL, 0},
                    {P::NOOB, 1},
                    {P::EASY, 2},
                    {P::EASY, 3},
                    {P::INTERMEDIATE, 1},
                    {P::INTERMEDIATE, 2},
                    {P::INTERMEDIATE, 3},
                    {P::HARD, 1},
                    {P::HARD, 2},
                    {P::HARD, 3},
                    {P::ETERNALLOOP, 1},
                    {P::ETERNALLOOP, 2},
                    {P::ETERNALLOOP, 3},
                    {P::ETERNALLOOP, 1}}},
        LadderCase{"FromNoob",
                   true,
                   false,
                   4,
                   {{P::NOOB, 1},
                    {P::EASY, 2},
                    {P::EASY, 3},
                    {P::INTERMEDIATE, 1},
                    {P::INTERMEDIATE, 2},
                    {P::INTERMEDIATE, 3},
                    {P::HARD, 1}}},
        LadderCase{"FromEasy",
                   true,
                   true,
                   4,
                   {{P::EASY, 1},
                    {P::EASY, 2},
                    {P::EASY, 3},
                    {P::INTERMEDIATE, 1},
                    {P::INTERMEDIATE, 2},
                    {P::INTERMEDIATE, 3},
                    {P::HARD, 1},
                    {P::HARD, 2},
                    {P::HARD, 3},
                    {P::ETERNALLOOP, 1}}},
        // With fewer than four names index 3 never comes: EASY for ever, NOOB still ends on 1.
        LadderCase{
            "ThreeNamesFromNoob",
            true,
            false,
            3,
            {{P::NOOB, 1}, {P::EASY, 2}, {P::EASY, 1}, {P::EASY, 2}, {P::EASY, 1}, {P::EASY, 2}}},
        LadderCase{"ThreeNamesFromTutorial",
                   false,
                   false,
                   3,
                   {{P::TUTORIAL, 0}, {P::NOOB, 1}, {P::EASY, 2}, {P::EASY, 1}, {P::EASY, 2}}},
        LadderCase{"TwoNamesFromEasy", true, true, 2, {{P::EASY, 1}, {P::EASY, 1}, {P::EASY, 1}}}),
    [](const testing::TestParamInfo<LadderCase>& p) { return std::string(p.param.name); });

TEST_F(GameManagerRunTest, LadderStepsWriteTheProgressFlagsWithoutFlushing) {
  EnterRun();  // first launch: the tutorial
  PlayIntro();
  // Counted once the run is under way, so that only the two ladder steps are measured.
  const int flushes = settings().flushCount();
  PlayPieceAndClear();  // tutorial -> NOOB
  EXPECT_EQ(settings().GetInt("TutorialDone", 0), 1);
  EXPECT_FALSE(settings().HasKey("SkipBeatDone"));
  PlayPieceAndClear();  // NOOB -> EASY
  EXPECT_EQ(settings().GetInt("SkipBeatDone", 0), 1);
  EXPECT_EQ(settings().flushCount(), flushes);
}

// ---------------------------------------------------------------- start of a run

TEST_F(GameManagerRunTest, StartGamePicksThePhaseFromTheSavedProgress) {
  struct Case {
    int tutorialDone, skipBeatDone;
    Phase phase;
    int speedReducer;
  };
  // "TutorialDone" of 2 is not done: only exactly 1 counts.
  const Case cases[] = {{0, 0, Phase::TUTORIAL, 16},
                        {2, 1, Phase::TUTORIAL, 16},
                        {1, 0, Phase::NOOB, 8},
                        {1, 2, Phase::NOOB, 8},
                        {1, 1, Phase::EASY, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tutorialDone << " " << c.skipBeatDone);
    settings().SetInt("TutorialDone", c.tutorialDone);
    settings().SetInt("SkipBeatDone", c.skipBeatDone);
    // The first pass has no controller yet and goes through the menu. Later passes find the one
    // that survived the scene load and only load the game scene again.
    gm() ? gm()->ChangeScene("SampleScene") : EnterRun();
    // Start-up takes 0.1 s of real time after the scene change, so 0.12 s is just enough for
    // StartGame to have run.
    StepSeconds(0.12);
    EXPECT_EQ(gm()->GetCurrentPhase(), c.phase);
    EXPECT_EQ(gm()->speedReducer, c.speedReducer);
    if (c.phase == Phase::TUTORIAL) {
      const std::map<ObjectType, bool> fresh{{ObjectType::TRASH, false},
                                             {ObjectType::DRUNK, false},
                                             {ObjectType::SOFA, false},
                                             {ObjectType::TABLE, false}};
      // The member is an optional, so comparing it with a plain map also requires that it holds a
      // value: four kinds, none done yet.
      EXPECT_EQ(gm()->tutorialObstaclesCompleted, fresh);
    }
    // The lookup has to include inactive objects, since being inactive is exactly what is expected
    // of both.
    EXPECT_FALSE(world().FindIncludingInactive("TutorialIndicator")->activeSelf());
    EXPECT_FALSE(world().FindIncludingInactive("PauseButton")->activeSelf());
    EXPECT_TRUE(gm()->GetBetweenMusics());
    // Takes off the handlers of this start before the next pass starts another run on the same
    // controller.
    gm()->UnsubscribeEvents();
  }
}

TEST_F(GameManagerRunTest, IntroPlaysTheFirstPieceAfter286ScaledSecondsAndShowsPauseLater) {
  TutorialDone();
  EnterRun();
  // EnterRun has already spent about 0.02 s after StartGame, so this stops near 2.82 s, short of
  // 2.86. The frozen second adds nothing, and the 0.1 s after it leads to about 2.92 s.
  StepSeconds(2.80);
  EXPECT_EQ(LastPost(), "");
  SetTimeScale(0.0f);
  StepSeconds(1.0);
  EXPECT_EQ(LastPost(), "");
  SetTimeScale(1.0f);
  StepSeconds(0.1);
  EXPECT_EQ(LastPost(), "post Song_1 mask 3328 cookie MusicController1");
  EXPECT_TRUE(gm()->GetBetweenMusics());
  // The flag drops 3.8 s after the post. The post was about 0.06 s ago, so this reaches some 3.76
  // s and the next 0.15 s crosses the limit.
  StepSeconds(3.7);
  EXPECT_TRUE(gm()->GetBetweenMusics());
  EXPECT_FALSE(world().FindIncludingInactive("PauseButton")->activeSelf());
  StepSeconds(0.15);
  EXPECT_FALSE(gm()->GetBetweenMusics());
  EXPECT_TRUE(world().FindIncludingInactive("PauseButton")->activeSelf());
}

TEST_F(GameManagerRunTest, FirstStartArmsTheContinueAndListensForTheApplicationsLife) {
  // Cleared first, so that a true below can only come from the start of the run.
  ContinueScreen::canContinue = false;
  EnterRun();
  EXPECT_TRUE(ContinueScreen::canContinue);
  EXPECT_TRUE(CleaningArea::OnHit.IsSubscribed(gm(), &GameManager::CleaningArea_OnHit));
  EXPECT_TRUE(CleaningArea::OnMiss.IsSubscribed(gm(), &GameManager::CleaningArea_OnMiss));
  EXPECT_TRUE(Score::OnLost.IsSubscribed(gm(), &GameManager::Death));
}

// ---------------------------------------------------------------- beats and spawning

TEST_F(GameManagerRunTest, FirstBeatAfterAnEntryAlwaysStartsSpawning) {
  TutorialDone();
  EnterRun();
  PlayIntro();
  Entry();
  EXPECT_TRUE(gm()->firstBeat);
  // 1 ms before the exit cue: the near-end test would stop it, but it does not run on this beat.
  Beat(0.5f, 59999, 60000);
  EXPECT_FALSE(gm()->firstBeat);
  EXPECT_TRUE(Spawning());
  // 0.5 / 3 + 6 / (8 x 0.5) = 1.6667 units per second, told to the cleaning area too.
  EXPECT_FLOAT_EQ(gm()->GetObstaclesSpeed(), 0.5f / 3.0f + 6.0f / 4.0f);
  // At 1.6667 units per second the 6 units take 3.6 s, a margin of 3.6 x 400 = 1440 ms. 59999 +
  // 1440 = 61439 is above 60000, so the same beat that was let through before now stops the
  // spawning.
  Beat(0.5f, 59999, 60000);
  EXPECT_FALSE(Spawning());
  // Every entry re-arms it.
  Entry();
  Beat(0.5f, 59999, 60000);
  EXPECT_TRUE(Spawning());
}

TEST_F(GameManagerRunTest, NearEndTestStopsSpawningOnlyStrictlyAboveTheActiveDuration) {
  TutorialDone();
  EnterRun();
  PlayIntro();
  // A beat of 1.5 s gives 1.5 / 3 + 6 / (8 x 1.5) = 1.0 unit per second exactly: 6 s of
  // travel, so 6 x 400 = 2400 ms of margin before the exit cue.
  struct Case {
    int position, active;
    bool stops;
  };
  // The margin alone decides a very short piece: 2400 + 0 is above 2399 but not above 2400. A
  // position already past the exit cue, 70000 of 60000, stops spawning as well.
  const Case cases[] = {
      {57600, 60000, false},  // 2400 + 57600 = 60000, equal: spawning goes on
      {57601, 60000, true},   // one millisecond above
      {57599, 60000, false}, {0, 60000, false},    {0, 2399, true},
      {0, 2400, false},      {70000, 60000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " of " << c.active);
    // Each case needs its own entry: it makes the next beat a first beat, which starts spawning
    // whatever the position, and only the second beat puts the case to the near-end test.
    Entry();
    Beat(1.5f, 0, c.active);
    // Exact equality is meant: both halves of the sum are 0.5, and any rounding in the speed would
    // move the 2400 ms limit the cases sit on.
    ASSERT_EQ(gm()->GetObstaclesSpeed(), 1.0f);
    ASSERT_TRUE(Spawning());
    Beat(1.5f, c.position, c.active);
    EXPECT_EQ(Spawning(), !c.stops);
    spawner()->CancelSpawning();
  }
}

TEST_F(GameManagerRunTest, TutorialSpawnsItsOwnWayAndTheNearEndTestLeavesItAlone) {
  EnterRun();
  PlayIntro();
  EXPECT_EQ(LastPost(), "post Song_Tutorial mask 3328 cookie MusicController0");
  Entry();
  Beat(1.5f, 0, 60000);
  EXPECT_TRUE(TutorialSpawning());
  EXPECT_FALSE(Spawning());
  // Speed divisor 16: 0.5 + 6 / 24.
  EXPECT_FLOAT_EQ(gm()->GetObstaclesSpeed(), 0.75f);
  // At 0.75 units per second the lane takes 8 s, a margin of 3200 ms, so ordinary spawning would
  // stop here. The tutorial's timer goes on until the exit cue.
  Beat(1.5f, 59999, 60000);
  EXPECT_TRUE(TutorialSpawning());
  Exit();
  EXPECT_FALSE(TutorialSpawning());
}

// ---------------------------------------------------------------- the stage clear

TEST_F(GameManagerRunTest, StageClearRunsTwoTwoSixScaledSecondsAndHoldsWhileFrozen) {
  TutorialDone();
  EnterRun();
  PlayIntro();
  // Goes past the 3.8 s after which the flag drops, so the true seen after the exit cue is a new
  // one.
  StepSeconds(3.9);
  ASSERT_FALSE(gm()->GetBetweenMusics());
  Entry();
  Beat(0.5f, 0, 60000);
  ASSERT_TRUE(Spawning());
  // Forgets the posts so far: the list compared below then holds the stops alone, and LastPost
  // stays empty until the next piece.
  sound.Clear();

  Exit();
  EXPECT_FALSE(Spawning());
  EXPECT_TRUE(gm()->GetBetweenMusics());

  StepSeconds(1.9);
  // A pause in the middle (time scale 0): nothing of the sequence moves.
  SetTimeScale(0.0f);
  // If the sequence ran on real time, it would be 6.9 s in by now and both stops would have been
  // posted.
  StepSeconds(5.0);
  EXPECT_TRUE(sound.Calls("post Stop").empty());
  SetTimeScale(1.0f);
  StepSeconds(0.15);  // 2.05 scaled seconds in
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"post Stop_Menu", "post Stop_Songs"}));

  StepSeconds(1.85);  // 3.9
  // Phase and index still belong to the piece that ended; both change together at 4 s, 6 s before
  // the new piece is posted.
  EXPECT_EQ(gm()->GetCurrentPhase(), Phase::NOOB);
  EXPECT_EQ(music()->GetCurrentMusicIndex(), 1);
  StepSeconds(0.15);  // 4.05
  EXPECT_EQ(gm()->GetCurrentPhase(), Phase::EASY);
  EXPECT_EQ(music()->GetCurrentMusicIndex(), 2);

  StepSeconds(5.85);  // 9.9
  EXPECT_EQ(LastPost(), "");
  StepSeconds(0.15);  // 10.05
  EXPECT_EQ(LastPost(), "post Song_2 mask 3328 cookie MusicController2");
  EXPECT_TRUE(gm()->GetBetweenMusics());
  // This is 13.75 s after the cue. The new piece came at 10 s and the flag drops 3.8 s later, at
  // 13.8, which the last 0.15 s passes.
  StepSeconds(3.7);
  EXPECT_TRUE(gm()->GetBetweenMusics());
  StepSeconds(0.15);
  EXPECT_FALSE(gm()->GetBetweenMusics());
}

// ---------------------------------------------------------------- hits, misses, loss

TEST_F(GameManagerRunTest, MissesBetweenPiecesNeverReachTheScoreHitsAlways) {
  TutorialDone();
  EnterRun();
  // Index 0 of the grade array counts misses and index 2 counts GREAT. The events are raised by
  // hand, so no obstacle has to reach the zone.
  auto misses = [&] { return score()->gradeArray[0]; };
  auto greats = [&] { return score()->gradeArray[2]; };

  // The intro: between pieces.
  CleaningArea::OnMiss.Raise(ObjectType::TRASH, InputType::NONE);
  CleaningArea::OnHit.Raise(ObjectType::TRASH, InputGrade::GREAT);
  EXPECT_EQ(misses(), 0);
  EXPECT_EQ(greats(), 1);

  PlayIntro();
  StepSeconds(3.9);  // misses count from 3.8 s into the piece
  CleaningArea::OnMiss.Raise(ObjectType::TRASH, InputType::NONE);
  CleaningArea::OnHit.Raise(ObjectType::SOFA, InputGrade::GREAT);
  EXPECT_EQ(misses(), 1);
  EXPECT_EQ(greats(), 2);

  // A stage clear: between pieces again.
  Entry();
  Beat(0.5f, 0, 60000);
  Exit();
  // One second into the 10 s of the clear, so the miss below falls well before the next piece and
  // only the hit is counted.
  StepSeconds(1.0);
  CleaningArea::OnMiss.Raise(ObjectType::TABLE, InputType::NONE);
  CleaningArea::OnHit.Raise(ObjectType::TABLE, InputGrade::GREAT);
  EXPECT_EQ(misses(), 1);
  EXPECT_EQ(greats(), 3);
}

TEST_F(GameManagerRunTest, DeathOutsideTheTutorialChangesNothing) {
  TutorialDone();
  // Must be set before EnterRun, because the template reads it when the controller is made. 3
  // differs from the 2 that a death in the tutorial leaves behind, so such a change would show.
  sceneTutorialRounds = 3;
  EnterRun();
  PlayIntro();
  Score::OnLost.Raise(1);
  EXPECT_EQ(gm()->tutorialRounds, 3);
  EXPECT_FALSE(gm()->tutorialObstaclesCompleted.has_value());
  EXPECT_EQ(gm()->GetCurrentPhase(), Phase::NOOB);
  EXPECT_EQ(music()->GetCurrentMusicIndex(), 1);
}

TEST_F(GameManagerRunTest, DeathInTheTutorialResetsItsRoundsAndDetachesItsHandlers) {
  sceneTutorialRounds = 3;
  EnterRun();
  PlayIntro();
  CleaningArea::OnHit.Raise(ObjectType::TRASH, InputGrade::GOOD);
  Score::OnLost.Raise(0);
  EXPECT_EQ(gm()->tutorialRounds, 2);
  // The map is emptied but still present, unlike in a run outside the tutorial, where the optional
  // holds nothing.
  ASSERT_TRUE(gm()->tutorialObstaclesCompleted.has_value());
  EXPECT_TRUE(gm()->tutorialObstaclesCompleted->empty());
  // A continued tutorial: its hits no longer reach the tutorial handlers.
  spawner()->SetNextTutorialSpawn(false);
  CleaningArea::OnHit.Raise(ObjectType::DRUNK, InputGrade::GOOD);
  EXPECT_TRUE(gm()->tutorialObstaclesCompleted->empty());
  EXPECT_FALSE(spawner()->GetNextTutorialSpawn());
  EXPECT_FALSE(CleaningArea::OnHit.IsSubscribed(gm(), &GameManager::TutorialCleaningArea_OnHit));
  EXPECT_FALSE(CleaningArea::OnMiss.IsSubscribed(gm(), &GameManager::TutorialCleaningArea_OnMiss));
}

TEST_F(GameManagerRunTest, ContinueFromDeathRefillsTheLifeBar) {
  TutorialDone();
  EnterRun();
  // Set low first, so the 50 below cannot be a value the bar merely started with.
  Lifebar_Script::HP = 3.0f;
  gm()->ContinueFromDeath();
  EXPECT_EQ(Lifebar_Script::HP, 50.0f);
}

// ---------------------------------------------------------------- one controller, scene changes

TEST_F(GameManagerRunTest, SecondControllerDestroysItsOwnObjectAndLeavesTheFirstInCharge) {
  EnterRun();
  GameManager* first = gm();
  engine::SceneObject* other = Make("GameManager (2)");
  other->AddComponent<GameManager>();
  // The object is marked at once but leaves the world only with the next frame, so the pointer is
  // read here and not after the Step.
  EXPECT_TRUE(other->destroyed());
  Step();
  EXPECT_EQ(gm(), first);
  EXPECT_EQ(world().FindIncludingInactive("GameManager (2)"), nullptr);
  // Only the first listens: one hit, one point of GREAT.
  CleaningArea::OnHit.Raise(ObjectType::TRASH, InputGrade::GREAT);
  EXPECT_EQ(score()->gradeArray[2], 1);
}

TEST_F(GameManagerRunTest, RestartUnfreezesReloadsAndSubscribesTheMusicOnceMore) {
  TutorialDone();
  EnterRun();
  PlayIntro();
  GameManager* first = gm();
  SetTimeScale(0.0f);  // a lost run's game-over screen
  gm()->Restart();
  EXPECT_EQ(time().timeScale, 1.0f);
  // The handler is already off before the reload happens; the start that follows 0.1 s later puts
  // it back.
  EXPECT_FALSE(MusicController::onBeat.IsSubscribed(gm(), &GameManager::MusicBeat));
  StepSeconds(0.12);
  EXPECT_EQ(gm(), first) << "the controller survives the reload";
  EXPECT_EQ(world().sceneName(), "SampleScene");
  // A count of 2 would mean the first run's subscription was still there, and each cue would then
  // be handled twice.
  EXPECT_EQ(MusicController::onEntry.Count(), 1u);
  EXPECT_EQ(MusicController::onExit.Count(), 1u);
  EXPECT_TRUE(MusicController::onBeat.IsSubscribed(gm(), &GameManager::MusicBeat));
  // A fresh music controller, back at the tutorial index until the intro ends.
  EXPECT_EQ(music()->GetCurrentMusicIndex(), 0);
  PlayIntro();
  EXPECT_EQ(LastPost(), "post Song_1 mask 3328 cookie MusicController1");

  gm()->MainMenu();
  Step();
  EXPECT_EQ(world().sceneName(), "MainMenuScene");
  EXPECT_EQ(MusicController::onEntry.Count(), 0u);
  // The menu has a loader of its own, which must make nothing while the first controller lives.
  // Objects already marked destroyed are left out of the count.
  size_t controllers = 0;
  for (const auto& o : world().objects())
    if (!o->destroyed() && o->GetComponent<GameManager>()) ++controllers;
  EXPECT_EQ(controllers, 1u);
}

TEST_F(GameManagerRunTest, StageClearLeftThroughTheMenuDoesNotReachTheNextRun) {
  TutorialDone();
  EnterRun();
  PlayIntro();
  Entry();
  Beat(0.5f, 0, 60000);
  Exit();
  StepSeconds(1.0);
  SetTimeScale(0.0f);  // paused one second into the stage clear, then back to the menu
  gm()->MainMenu();
  Step();
  gm()->ChangeScene("SampleScene");
  StepSeconds(0.12);
  ASSERT_EQ(gm()->GetCurrentPhase(), Phase::NOOB);
  // Where the old sequence would have stepped the phase (3 s on) and played (9 s on).
  StepSeconds(9.5);
  EXPECT_EQ(gm()->GetCurrentPhase(), Phase::NOOB);
  EXPECT_EQ(music()->GetCurrentMusicIndex(), 1);
  // The second post also shows that time runs again after the paused exit, since the intro is
  // measured in scaled seconds and the test never restores the scale itself.
  EXPECT_EQ(sound.Calls("post Song").size(), 2u);  // piece 1 of each run, nothing more
}

TEST_F(GameManagerRunTest, ExitCueDuringTheTutorialsOwnStageClearClimbsOnlyOnce) {
  // With one round, a single hit on each of the four kinds completes the tutorial, which starts
  // its stage clear without any exit cue.
  sceneTutorialRounds = 1;
  EnterRun();
  PlayIntro();
  Entry();
  Beat(1.5f, 0, 60000);
  for (ObjectType obj : {ObjectType::TRASH, ObjectType::DRUNK, ObjectType::SOFA, ObjectType::TABLE})
    CleaningArea::OnHit.Raise(obj, InputGrade::GOOD);
  StepSeconds(1.0);
  Exit();  // the tutorial piece reaches its exit cue before the sequence stopped it
  // Ends 11 s after the tutorial's clear began. A second sequence started by the cue would post
  // Stop_Songs again at 1 + 2 = 3 s and climb to EASY on index 2 at 1 + 4 = 5 s, both well inside
  // that time.
  StepSeconds(GameManager::kStageClearStopDelay + GameManager::kStageClearPhaseDelay +
              GameManager::kStageClearPlayDelay);
  EXPECT_EQ(gm()->GetCurrentPhase(), Phase::NOOB);
  EXPECT_EQ(music()->GetCurrentMusicIndex(), 1);
  EXPECT_EQ(sound.Calls("post Song_1").size(), 1u);
  EXPECT_EQ(sound.Calls("post Stop_Songs").size(), 1u);
}

TEST_F(GameManagerRunTest, PauseButtonFollowsTogglePauseButton) {
  TutorialDone();
  EnterRun();
  // Looked up once while it is still hidden; the same pointer then serves for both states.
  engine::SceneObject* button = world().FindIncludingInactive("PauseButton");
  gm()->TogglePauseButton(true);
  EXPECT_TRUE(button->activeSelf());
  gm()->TogglePauseButton(false);
  EXPECT_FALSE(button->activeSelf());
}

TEST_F(GameManagerRunTest, QuitGameEndsTheApplication) {
  EnterRun();
  gm()->QuitGame();
  // Quitting is only a request recorded in the world, so the test process itself carries on.
  EXPECT_TRUE(world().quitRequested());
}

}  // namespace
