// The best score, the progress flags and the skin, as the settings store sees them.
#include <memory>
#include <string>

#include "engine/animation/AnimatorController.h"
#include "game/run/GameManager.h"
#include "support/EngineFixture.h"

namespace {

class GameManagerProgressTest : public EngineFixture {
 protected:
  GameManager* MakeController() { return Make("GameManager")->AddComponent<GameManager>(); }
};

TEST_F(GameManagerProgressTest, BestScoreIsLoadedWhenTheControllerIsMade) {
  // The score must be in the store before the controller is made, because making it is what loads
  // the value.
  settings().SetInt("MaxScore", 1234);
  MakeController();
  EXPECT_EQ(GameManager::GetMaxScore(), 1234);
}

TEST_F(GameManagerProgressTest, UpdateMaxScoreSavesAndFlushesOnlyAStrictlyHigherScore) {
  settings().SetInt("MaxScore", 500);
  // Leaves nothing pending, so the last check of this test speaks only of what UpdateMaxScore
  // wrote.
  settings().Flush();
  MakeController();
  // Both counts are taken after the controller is made, so its own start cannot blur them; 500 and
  // 499 must leave them as they are, and 501 must add exactly one flush.
  const int writes = settings().writeCount();
  const int flushes = settings().flushCount();

  EXPECT_FALSE(GameManager::UpdateMaxScore(500));  // equal: not a new best
  EXPECT_FALSE(GameManager::UpdateMaxScore(499));
  EXPECT_EQ(settings().writeCount(), writes);
  EXPECT_EQ(settings().flushCount(), flushes);
  EXPECT_EQ(GameManager::GetMaxScore(), 500);

  EXPECT_TRUE(GameManager::UpdateMaxScore(501));
  EXPECT_EQ(GameManager::GetMaxScore(), 501);
  EXPECT_EQ(settings().GetInt("MaxScore", 0), 501);
  EXPECT_EQ(settings().flushCount(), flushes + 1);
  EXPECT_FALSE(settings().HasUnflushedChanges());
}

TEST_F(GameManagerProgressTest, SetMaxScoreChangesOnlyTheValueInMemory) {
  // No controller is made here: the best score is static, so it can be set and saved without one.
  GameManager::SetMaxScore(77);
  EXPECT_EQ(GameManager::GetMaxScore(), 77);
  EXPECT_FALSE(settings().HasKey("MaxScore"));
  GameManager::SaveMaxScorePersistent();
  EXPECT_EQ(settings().GetInt("MaxScore", 0), 77);
  EXPECT_FALSE(settings().HasUnflushedChanges());
}

TEST_F(GameManagerProgressTest, FlagsAreTrueOnlyForAStoredOneAndAreWrittenWithoutAFlush) {
  GameManager* gm = MakeController();
  const int flushes = settings().flushCount();
  struct Flag {
    const char* key;
    // Pointers to members let one loop put both flags through the same steps.
    void (GameManager::*set)();
    bool (GameManager::*get)() const;
  };
  const Flag flags[] = {
      {"TutorialDone", &GameManager::SetSettingsTutorial, &GameManager::GetSettingsTutorial},
      {"SkipBeatDone", &GameManager::SetSettingsSkipBeatPhase,
       &GameManager::GetSettingsSkipBeatPhase},
  };
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.key);
    EXPECT_FALSE((gm->*f.get)());
    // A stored 2 must read as false, and the setter must then replace it with 1 rather than leave
    // a value that is already nonzero.
    settings().SetInt(f.key, 2);
    EXPECT_FALSE((gm->*f.get)()) << "2 counts as not done";
    (gm->*f.set)();
    EXPECT_EQ(settings().GetInt(f.key, 0), 1);
    EXPECT_TRUE((gm->*f.get)());
  }
  // Both setters have run by now, so their writes are still pending and reach the disk only with a
  // later flush.
  EXPECT_EQ(settings().flushCount(), flushes);
  EXPECT_TRUE(settings().HasUnflushedChanges());
}

TEST_F(GameManagerProgressTest, MusicAndModeKeysJoinTheWordAndTheNameWithoutASeparator) {
  GameManager* gm = MakeController();
  EXPECT_FALSE(gm->GetMusicUnlocked(2));
  gm->SetMusicUnlocked(2);
  EXPECT_EQ(settings().GetInt("Music2", 0), 1);
  EXPECT_TRUE(gm->GetMusicUnlocked(2));
  // Number 12 has a key of its own, "Music12", so unlocking 2 must not open it.
  EXPECT_FALSE(gm->GetMusicUnlocked(12));

  EXPECT_FALSE(gm->GetModeUnlocked("Hard"));
  gm->SetModeUnlocked("Hard");
  // The colon belongs to the word "Mode:" itself, and the name follows it directly.
  EXPECT_EQ(settings().GetInt("Mode:Hard", 0), 1);
  EXPECT_TRUE(gm->GetModeUnlocked("Hard"));
  settings().SetInt("Mode:Endless", 3);
  EXPECT_FALSE(gm->GetModeUnlocked("Endless"));
}

TEST_F(GameManagerProgressTest, SkinFallsBackOnThePlayerSkinResourceOnce) {
  int loads = 0;
  auto resource = std::make_shared<const engine::AnimatorController>("PlayerSkin");
  GameManager::playerSkinResource = [&] {
    ++loads;
    return resource;
  };
  // The first call runs the loader function and the second must reuse its result, so loads stays
  // at 1. Shared pointers compare by address, so this also proves it is the same object.
  EXPECT_EQ(GameManager::GetSkin(), resource);
  EXPECT_EQ(GameManager::GetSkin(), resource);
  EXPECT_EQ(loads, 1);

  auto bought = std::make_shared<const engine::AnimatorController>("Skin2");
  GameManager::ChangeSkin(bought);
  EXPECT_EQ(GameManager::GetSkin(), bought);
  EXPECT_EQ(loads, 1);
}

// The life bar, the sofa and the player read the controller's between-pieces flag and lane
// speed from the run state; a controller that is gone must not leave them its last values,
// nor may a second controller (which removes itself) clear the live one's.
TEST_F(GameManagerProgressTest, TheRunStateForgetsTheControllersValuesOnlyWhenTheLiveOneGoes) {
  GameManager* gm = MakeController();
  gm->betweenMusics = true;
  gm->obstaclesSpeed = 2.5f;
  EXPECT_TRUE(RunState::GetBetweenMusics());
  EXPECT_EQ(RunState::GetObstaclesSpeed(), 2.5f);

  MakeController();  // a newcomer: its object goes at the end of the frame
  // Lets the newcomer's object go. If its removal cleared the shared values, the two checks below
  // would read false and 0 instead of true and 2.5.
  Step();
  EXPECT_TRUE(RunState::GetBetweenMusics());
  EXPECT_EQ(RunState::GetObstaclesSpeed(), 2.5f);

  world().Destroy(&gm->object());
  Step();
  EXPECT_FALSE(RunState::GetBetweenMusics());
  EXPECT_EQ(RunState::GetObstaclesSpeed(), 0.0f);
}

}  // namespace
