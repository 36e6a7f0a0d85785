// The two scenes as the game loads them: the menu's start control, the game scene's flow
// objects, and the names the game posts against the shipped sound bank.
#include <algorithm>
#include <string>
#include <vector>

#include "common/StaticInstance.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "game/judging/CleaningArea.h"
#include "game/music/MusicController.h"
#include "game/music/RecordingSoundPort.h"
#include "game/music/SoundEnginePort.h"
#include "game/obstacles/ObstacleManager.h"
#include "game/run/GameManager.h"
#include "game/screens/OptionsScreen.h"
#include "platform/sound/SoundBank.h"
#include "platform/sound/SoundEngine.h"
#include "scenes/GameScene.h"
#include "scenes/Scenes.h"
#include "scenes/UiParts.h"
#include "support/EngineFixture.h"

namespace {

class ScenesTest : public EngineFixture {
 protected:
  // The recorder goes in before a scene is loaded, so the calls made while a scene starts reach it
  // too.
  void SetUp() override {
    EngineFixture::SetUp();
    sound.Install();
    scenes::RegisterAll(world());
  }
  GameManager* gm() { return static_instance::Get(GameManager::gameManager); }
  // Looks the button up afresh on each call, because a scene load replaces the objects and a kept
  // pointer could dangle. Null when there is no such object or it has no Button.
  engine::Button* StartButton() {
    engine::SceneObject* o = world().Find("StartButton");
    return o ? o->GetComponent<engine::Button>() : nullptr;
  }

  RecordingSoundPort sound;
};

TEST_F(ScenesTest, StartButtonBeginsATutorialRunInTheGameScene) {
  world().LoadSceneNow(scenes::kMainMenuScene);
  Step();
  ASSERT_NE(gm(), nullptr) << "the menu's loader makes the controller";
  ASSERT_NE(StartButton(), nullptr);

  ASSERT_TRUE(StartButton()->Click());
  // The press starts a wait of 0.4 s: at 0.35 s the menu is still there, at 0.45 s the game scene
  // has replaced it.
  StepSeconds(0.35);
  EXPECT_EQ(world().sceneName(), scenes::kMainMenuScene);
  StepSeconds(0.1);
  EXPECT_EQ(world().sceneName(), scenes::kGameScene);
  StepSeconds(0.12);  // WaitAndSetup's 0.1 s of real time

  EXPECT_EQ(gm()->GetCurrentPhase(), Phase::TUTORIAL);
  EXPECT_EQ(gm()->tutorial.get(), world().FindIncludingInactive("TutorialIndicator"));
  EXPECT_FALSE(gm()->tutorial->activeSelf());
  ASSERT_TRUE(gm()->pauseButton);
  EXPECT_FALSE(gm()->pauseButton->activeSelf());
  MusicController* music = static_instance::Get(MusicController::musicController);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->musicsNames, scenes::GameMusicNames());

  StepSeconds(GameManager::kIntroDelay);
  // Comparing the whole list, not searching it, also fails the test if a second song is posted.
  EXPECT_EQ(sound.Calls("post Song"),
            std::vector<std::string>{"post Song_Tutorial mask 3328 cookie MusicController0"});
}

TEST_F(ScenesTest, SecondPressWithinTheWaitStartsItAgainAndLoadsOnce) {
  world().LoadSceneNow(scenes::kMainMenuScene);
  Step();
  // Counted after the menu's own load. The presses fall at 0 s and 0.3 s: at 0.6 s the first wait
  // would have ended while the second has 0.1 s to go, and at 0.75 s that one is over too. The
  // further second shows that the first press left no load behind.
  const uint64_t loads = world().sceneLoadCount();
  StartButton()->Click();
  StepSeconds(0.3);
  StartButton()->Click();
  StepSeconds(0.3);
  EXPECT_EQ(world().sceneLoadCount(), loads) << "0.4 s after the second press, not the first";
  StepSeconds(0.15);
  EXPECT_EQ(world().sceneLoadCount(), loads + 1);
  StepSeconds(1.0);
  EXPECT_EQ(world().sceneLoadCount(), loads + 1);
}

// On a touch-only screen (the phone's page) every button a player can press, in the menu and
// in the game (the pause menu, the continue offer, the game over, the leaderboard, the free
// coins, the dialogues), is at least a finger's 44 CSS pixels each way. The options' rows and
// the shop's items are laid out by their own screens.
TEST_F(ScenesTest, OnATouchOnlyScreenEveryButtonTakesAFinger) {
  OptionsScreen::forFingers = true;  // before the scenes are built, as the page sets it
  std::vector<std::string> small;
  for (const char* scene : {scenes::kMainMenuScene, scenes::kGameScene}) {
    world().LoadSceneNow(scene);
    Step();
    for (const auto& object : world().objects()) {
      const auto* button = object->GetComponent<engine::Button>();
      const auto* rect = object->GetComponent<engine::RectTransform>();
      if (!button || !button->interactable || !rect) continue;
      bool inOwnLayout = false;
      for (const engine::SceneObject* o = object->parent(); o; o = o->parent())
        inOwnLayout = inOwnLayout || o->name().find("Shop") != std::string::npos ||
                      o->name().find("Options") != std::string::npos;
      const engine::Vec2 size = rect->size();
      if (!inOwnLayout &&
          (size.x < scenes::ui::kFingerButtonPixels || size.y < scenes::ui::kFingerButtonPixels))
        small.push_back(std::string(scene) + ": " + object->name() + " " +
                        std::to_string(static_cast<int>(size.x)) + " x " +
                        std::to_string(static_cast<int>(size.y)));
    }
  }
  OptionsScreen::forFingers = false;
  EXPECT_EQ(small, std::vector<std::string>{});
}

TEST_F(ScenesTest, MusicListOfFewerThanTwoNamesIsRefusedWhenTheSceneIsBuilt) {
  EXPECT_EQ(scenes::BuildMusicController(world(), {}), nullptr);
  EXPECT_EQ(scenes::BuildMusicController(world(), {"Song_Tutorial"}), nullptr);
  EXPECT_TRUE(LogContains("needs at least two"));
  // A null return alone would not show whether a half-built object had stayed in the world.
  EXPECT_EQ(world().FindIncludingInactive("MusicController"), nullptr);
  MusicController* mc = scenes::BuildMusicController(world(), {"Song_Tutorial", "Song_1"});
  ASSERT_NE(mc, nullptr);
  EXPECT_EQ(mc->musicsNames.size(), 2u);
}

TEST_F(ScenesTest, EveryNameTheGamePostsIsInTheShippedSoundBank) {
  std::vector<std::string> errors;
  auto bank =
      platform::sound::SoundBank::LoadFile(platform::sound::SoundEngine::DefaultBankPath(), errors);
  ASSERT_TRUE(bank) << (errors.empty() ? "" : errors.front());

  std::vector<std::string> events = scenes::GameMusicNames();
  for (const char* e :
       {"Pause_Songs", "Resume_Songs", "Stop_Menu", "Stop_Songs", "Play_Countdown", "Play_Death"})
    events.emplace_back(e);
  // The lookups give an index, so 0 is a valid find and a missing name is negative.
  for (const std::string& e : events) EXPECT_GE(bank->FindEvent(e), 0) << e;

  std::vector<std::string> parameters{"Power_Up"};
  for (ObjectType obj : {ObjectType::TABLE, ObjectType::SOFA, ObjectType::TRASH, ObjectType::DRUNK})
    for (bool tutorial : {false, true})
      parameters.emplace_back(MusicController::VolumeParameter(obj, tutorial));
  for (const std::string& p : parameters) EXPECT_GE(bank->FindParameter(p), 0) << p;

  const int song = bank->FindSwitch("Song");
  // An ASSERT, because the index subscripts the switch list below. A song name has to exist both
  // as an event and as a state of this switch.
  ASSERT_GE(song, 0);
  for (const std::string& name : scenes::GameMusicNames())
    EXPECT_GE(
        platform::sound::SoundBank::FindState(bank->switches()[static_cast<size_t>(song)], name), 0)
        << name;
}

TEST_F(ScenesTest, ShippedBankDrivesATutorialRunFromTheStartButtonToSpawning) {
  // The real sound engine on its null output, the shipped bank, the real scenes.
  platform::sound::SoundEngine engine;
  ASSERT_TRUE(engine.LoadBank(platform::sound::SoundEngine::DefaultBankPath()));
  engine.AttachTo(world());
  SoundEnginePort port(engine);
  // Takes the place of the recorder from SetUp before the menu loads, so the whole run posts to
  // the real engine.
  SoundPort::Set(&port);

  world().LoadSceneNow(scenes::kMainMenuScene);
  Step();
  StartButton()->Click();
  // The menu's 0.4 s wait, WaitAndSetup's 0.1 s with a margin, the intro delay, and 0.05 s to
  // spare.
  StepSeconds(0.4 + 0.12 + GameManager::kIntroDelay + 0.05);
  ASSERT_EQ(world().sceneName(), scenes::kGameScene);
  ASSERT_EQ(engine.postCount("Song_Tutorial"), 1u);

  StepSeconds(1.0);  // the tutorial piece at 90 beats per minute: a beat every 0.667 s
  EXPECT_FLOAT_EQ(MusicController::GetBeat(), 60.0f / 90.0f);
  EXPECT_FALSE(gm()->firstBeat);
  EXPECT_GT(gm()->GetObstaclesSpeed(), 0.0f);
  ObstacleManager* spawner = static_instance::Get(ObstacleManager::obstacleManager);
  ASSERT_NE(spawner, nullptr);
  EXPECT_TRUE(spawner->IsTimerRunning("SpawnTutorialObstacle"));
  EXPECT_FALSE(spawner->IsTimerRunning("SpawnObstacle"));

  // The music follows the player, and every piece starts with every instrument audible.
  CleaningArea::OnMiss.Raise(ObjectType::TABLE, InputType::NONE);
  // Missing a TABLE in the tutorial silences this instrument; PlayMusic brings it back to 100.
  EXPECT_EQ(engine.parameter("Tut_Hats_Volume"), 0.0f);
  static_instance::Get(MusicController::musicController)->PlayMusic();
  EXPECT_EQ(engine.parameter("Tut_Hats_Volume"), 100.0f);

  // The port and the engine are locals and die before the fixture's world does, so the global
  // pointer and the world's link to the engine have to be cleared here.
  SoundPort::Set(nullptr);
  engine.Detach();
}

}  // namespace
