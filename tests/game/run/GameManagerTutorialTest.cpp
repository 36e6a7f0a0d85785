// The tutorial run: the completion table, its passes, the spawn flag and the indicator.
#include <map>

#include "game/run/GameFlowFixture.h"
#include "game/run/GameManager.h"

namespace {

// The helpers raise the cleaning area's events directly instead of playing input, and the tests
// check state straight after each raise, so the game manager's handlers must do their work within
// the raise itself.
class GameManagerTutorialTest : public GameFlowFixture {
 protected:
  // A first launch up to the tutorial piece's first beat: tutorial spawning runs.
  void StartTutorial() {
    EnterRun();
    PlayIntro();
    Entry();
    Beat(1.5f, 0, 60000);
    // The hint may be switched off at this moment, so the lookup includes inactive objects.
    // SpawnShown and the tests dereference this pointer, so StartTutorial has to run before Hit,
    // Miss or ClearPass.
    indicator = world().FindIncludingInactive("TutorialIndicator");
  }
  // What the spawner does when it places a tutorial obstacle and shows its hint.
  void SpawnShown() {
    // Both values are the opposite of what a handled hit or miss leaves behind. A later check for
    // a raised flag and a hidden hint can then pass only if the handler changed them.
    spawner()->SetNextTutorialSpawn(false);
    indicator->SetActive(true);
  }
  void Hit(ObjectType obj) {
    SpawnShown();
    CleaningArea::OnHit.Raise(obj, InputGrade::GOOD);
  }
  void Miss(ObjectType obj, InputType input = InputType::NONE) {
    SpawnShown();
    CleaningArea::OnMiss.Raise(obj, input);
  }
  // One hit for each of the four kinds in the completion table, with no miss in between, so the
  // pass closes on the TABLE hit.
  void ClearPass() {
    for (ObjectType obj :
         {ObjectType::TRASH, ObjectType::DRUNK, ObjectType::SOFA, ObjectType::TABLE})
      Hit(obj);
  }
  // Valid only while the tutorial runs: the table is an optional that is emptied when the tutorial
  // ends, and at() throws for a kind it does not hold, such as NONE.
  bool Done(ObjectType obj) { return gm()->tutorialObstaclesCompleted->at(obj); }
  bool StageClearRunning() {
    // The sequence stops the music 2 s in; nothing else in the tutorial posts "Stop_Songs".
    StepSeconds(2.05);
    return !sound.Calls("post Stop_Songs").empty();
  }

  engine::SceneObject* indicator = nullptr;
};

TEST_F(GameManagerTutorialTest, EveryHitAndMissAsksForTheNextObstacleAndHidesTheHint) {
  StartTutorial();
  Hit(ObjectType::TRASH);
  EXPECT_TRUE(Done(ObjectType::TRASH));
  EXPECT_TRUE(spawner()->GetNextTutorialSpawn());
  EXPECT_FALSE(indicator->activeSelf());

  Miss(ObjectType::TRASH, InputType::TAP);
  EXPECT_FALSE(Done(ObjectType::TRASH)) << "a kind cleared earlier must be cleared again";
  EXPECT_TRUE(spawner()->GetNextTutorialSpawn());
  EXPECT_FALSE(indicator->activeSelf());
}

TEST_F(GameManagerTutorialTest, MissWithNoObstacleLeavesEverythingAsItWas) {
  StartTutorial();
  Hit(ObjectType::SOFA);
  // Puts the flag down and the hint up again after the SOFA hit, so that the ignored miss has a
  // state it could visibly disturb.
  SpawnShown();
  CleaningArea::OnMiss.Raise(ObjectType::NONE, InputType::SWIPE_LEFT);
  EXPECT_TRUE(Done(ObjectType::SOFA));
  EXPECT_EQ(gm()->tutorialObstaclesCompleted->size(), 4u);
  EXPECT_FALSE(spawner()->GetNextTutorialSpawn());
  EXPECT_TRUE(indicator->activeSelf());
}

TEST_F(GameManagerTutorialTest, PassCompletesOnlyWithTheLastOpenKindAndThenCountsForScore) {
  StartTutorial();  // two passes
  Hit(ObjectType::TRASH);
  Hit(ObjectType::DRUNK);
  // Reopens DRUNK, so the TABLE hit below closes the other three kinds but leaves the pass
  // unfinished and the round count at 2.
  Miss(ObjectType::DRUNK);
  Hit(ObjectType::SOFA);
  Hit(ObjectType::TABLE);
  EXPECT_EQ(gm()->tutorialRounds, 2) << "DRUNK was missed after its hit";
  EXPECT_TRUE(gm()->GetBetweenMusics());
  EXPECT_EQ(score()->gradeArray[0], 0) << "first-pass misses do not reach the score";

  Hit(ObjectType::DRUNK);
  EXPECT_EQ(gm()->tutorialRounds, 1);
  EXPECT_FALSE(gm()->GetBetweenMusics());
  // The next pass starts with a complete table of open kinds, not an empty one; entries left out
  // or still true would make the comparison fail.
  const std::map<ObjectType, bool> fresh{{ObjectType::TRASH, false},
                                         {ObjectType::DRUNK, false},
                                         {ObjectType::SOFA, false},
                                         {ObjectType::TABLE, false}};
  EXPECT_EQ(gm()->tutorialObstaclesCompleted, fresh);
  EXPECT_TRUE(spawner()->GetNextTutorialSpawn());

  // Second pass: misses count now.
  Miss(ObjectType::TABLE);
  // The same kind of miss left this counter at 0 in the first pass; it counts now because the
  // between-musics flag went down when that pass ended.
  EXPECT_EQ(score()->gradeArray[0], 1);
}

TEST_F(GameManagerTutorialTest, LastPassEndsTheTutorialWithoutAskingForAnotherObstacle) {
  StartTutorial();
  ClearPass();
  ASSERT_EQ(gm()->tutorialRounds, 1);
  Hit(ObjectType::TRASH);
  Hit(ObjectType::DRUNK);
  Hit(ObjectType::SOFA);
  Hit(ObjectType::TABLE);  // the last open kind of the last pass
  // Hit put the flag down before raising the event, so false here means that the final hit did not
  // ask for a further obstacle.
  EXPECT_FALSE(spawner()->GetNextTutorialSpawn());
  EXPECT_FALSE(indicator->activeSelf());
  EXPECT_TRUE(gm()->GetBetweenMusics());
  EXPECT_TRUE(StageClearRunning());

  // StageClearRunning has already used 2.05 s, so this step reaches 4.05 s, just past the change
  // of phase.
  StepSeconds(2.0);  // NextPhase, 4 s in
  EXPECT_EQ(gm()->GetCurrentPhase(), Phase::NOOB);
  EXPECT_EQ(gm()->speedReducer, 8);
  EXPECT_TRUE(spawner()->beatSkip);
  EXPECT_EQ(settings().GetInt("TutorialDone", 0), 1);
  EXPECT_FALSE(gm()->tutorialObstaclesCompleted.has_value());
  EXPECT_FALSE(CleaningArea::OnHit.IsSubscribed(gm(), &GameManager::TutorialCleaningArea_OnHit));
  EXPECT_FALSE(CleaningArea::OnMiss.IsSubscribed(gm(), &GameManager::TutorialCleaningArea_OnMiss));
  // Now 10.05 s after the last hit: the first song has been posted. The 3.9 s below bring the
  // total to 13.95 s, by which time the between-musics flag is down again.
  StepSeconds(6.0);
  EXPECT_EQ(LastPost(), "post Song_1 mask 3328 cookie MusicController1");
  StepSeconds(3.9);
  EXPECT_FALSE(gm()->GetBetweenMusics());
  EXPECT_TRUE(world().FindIncludingInactive("PauseButton")->activeSelf());
}

TEST_F(GameManagerTutorialTest, OneRoundFromTheSceneEndsAfterTheFirstPassStillBetweenPieces) {
  // Has to be set before StartTutorial, which enters the run with it. With one round the first
  // pass is also the last, so the flag that goes down between two passes stays up.
  sceneTutorialRounds = 1;
  StartTutorial();
  ClearPass();
  EXPECT_TRUE(gm()->GetBetweenMusics());
  EXPECT_TRUE(StageClearRunning());
  StepSeconds(2.0);
  EXPECT_EQ(gm()->GetCurrentPhase(), Phase::NOOB);
}

TEST_F(GameManagerTutorialTest, NoRoundsFromTheSceneEndsOnlyAtThePiecesExit) {
  sceneTutorialRounds = 0;
  StartTutorial();
  ClearPass();
  ClearPass();
  // This first call proves that two full passes posted no stop. The sound log is not cleared, so
  // without it the true result after Exit could come from an earlier post.
  EXPECT_FALSE(StageClearRunning());
  EXPECT_TRUE(TutorialSpawning());
  Exit();
  EXPECT_FALSE(TutorialSpawning());
  EXPECT_TRUE(StageClearRunning());
  StepSeconds(2.0);
  EXPECT_EQ(gm()->GetCurrentPhase(), Phase::NOOB);
  EXPECT_EQ(settings().GetInt("TutorialDone", 0), 1);
}

// The tutorial can be paused like any run: its button shows once its piece plays, while the
// first pass still neither drains life nor counts misses.
TEST_F(GameManagerTutorialTest, PauseButtonShowsOnceTheTutorialPiecePlays) {
  EnterRun();
  EXPECT_FALSE(world().FindIncludingInactive("PauseButton")->activeSelf()) << "not in the intro";
  StartTutorial();
  EXPECT_TRUE(world().FindIncludingInactive("PauseButton")->activeSelf());
  // No obstacle is hit in these 10 s, so the first pass stays open: the button must not depend on
  // the between-musics flag going down.
  StepSeconds(10.0);
  EXPECT_TRUE(world().FindIncludingInactive("PauseButton")->activeSelf());
  EXPECT_TRUE(gm()->GetBetweenMusics());
}

TEST_F(GameManagerTutorialTest, LossInTheSecondPassSetsTwoRoundsAgainWhateverTheSceneSet) {
  sceneTutorialRounds = 5;
  StartTutorial();
  ClearPass();
  // 5 - 1 = 4 rounds are left here, which differs from both the scene's 5 and the expected 2, so
  // the check below can tell a reset to 2 from a restored or untouched count.
  ASSERT_EQ(gm()->tutorialRounds, 4);
  Score::OnLost.Raise(0);
  EXPECT_EQ(gm()->tutorialRounds, 2);
}

}  // namespace
