// The main menu through its real scene: the intro of the first appearance, its skip, the start
// button's restartable wait, the panels' layer swaps, the social link and Exit.
#include <string>
#include <vector>

#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/screens/MenuSceneFixture.h"
#include "game/screens/MenuScript.h"
#include "platform/GameConfig.h"
#include "platform/links/LinkOpener.h"

namespace {

class RecordingOpener : public platform::LinkOpener {
 public:
  bool Open(std::string_view url) override {
    opened.emplace_back(url);
    return opens;
  }
  std::vector<std::string> opened;
  bool opens = true;
};

class MenuScriptTest : public MenuSceneFixture {
 protected:
  MenuScript* menu() { return Obj("Menu")->GetComponent<MenuScript>(); }
  float BlackAlpha() { return Obj("Black")->GetComponent<engine::Image>()->color.a; }
};

TEST_F(MenuScriptTest, FirstAppearanceHoldsTheIntroThenFadesItOutAndALaterOneHasNone) {
  LoadMenu();
  ASSERT_TRUE(Active("Cutscene"));
  EXPECT_EQ(sound.Calls("post Play_Menu").size(), 1u) << "only the start posts it the first time";
  StepSeconds(2.4);
  EXPECT_TRUE(Active("Cutscene"));
  EXPECT_FLOAT_EQ(BlackAlpha(), 1.0f) << "held as drawn for 2.5 s";
  StepSeconds(0.1 + 1.0);  // halfway into the 2 s fade
  EXPECT_NEAR(BlackAlpha(), 0.5f, 0.05f);
  StepSeconds(1.05);
  EXPECT_FALSE(Active("Cutscene"));
  EXPECT_TRUE(GameManager::started);

  // Back from a run: no intro, the menu music posted when created and when started.
  sound.Clear();
  world().LoadSceneNow(scenes::kGameScene);
  Step();
  world().LoadSceneNow(scenes::kMainMenuScene);
  Step();
  EXPECT_FALSE(Active("Cutscene"));
  EXPECT_EQ(sound.Calls("post Play_Menu").size(), 2u);
}

TEST_F(MenuScriptTest, TheFadeLastsDurationAndSwitchesOffAtItsThreshold) {
  struct Case {
    float duration;
    double offAt;  // seconds into the fade: (1 - 0.005) x duration
  };
  for (const Case c : {Case{2.0f, 1.99}, Case{4.0f, 3.98}}) {
    SCOPED_TRACE(c.duration);
    GameManager::started = false;
    LoadMenu();
    menu()->duration = c.duration;
    StepSeconds(MenuScript::kCutsceneHold - kFrame);
    StepSeconds(c.offAt - 0.03);
    EXPECT_TRUE(Active("Cutscene"));
    StepSeconds(0.06);
    EXPECT_FALSE(Active("Cutscene"));
  }
}

TEST_F(MenuScriptTest, AClickOrAKeySkipsTheIntroAtOnce) {
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "key" : "click");
    GameManager::started = false;
    LoadMenu();
    ASSERT_TRUE(Active("Cutscene"));
    if (byKey) {
      router->KeyPressed(engine::Key::Space);
      Step();
    } else {
      Tap("Cutscene");
    }
    EXPECT_FALSE(Active("Cutscene"));
    EXPECT_FALSE(menu()->IsTrasitioning);
    StepSeconds(5.0);  // the old timer does not come back to fade a hidden intro
    EXPECT_FALSE(menu()->IsTrasitioning);
    EXPECT_EQ(world().sceneName(), scenes::kMainMenuScene) << "the skip pressed nothing below it";
  }
}

TEST_F(MenuScriptTest, ADevelopmentRunShowsNoIntro) {
  world().developmentMode = true;
  LoadMenu();
  EXPECT_FALSE(Active("Cutscene"));
  EXPECT_TRUE(GameManager::started);
}

TEST_F(MenuScriptTest, StartPressedTwiceWithinTheWaitChangesSceneOnceAfterTheSecondPress) {
  world().developmentMode = true;
  LoadMenu();
  const uint64_t loads = world().sceneLoadCount();
  Tap("StartButton");
  StepSeconds(0.25);
  Tap("StartButton");
  EXPECT_EQ(sound.Calls("post Play_Click").size(), 2u);
  EXPECT_EQ(sound.Calls("post Stop_Menu").size(), 2u);
  StepSeconds(0.3);
  EXPECT_EQ(world().sceneLoadCount(), loads) << "0.4 s after the second press, not the first";
  StepSeconds(0.1);
  EXPECT_EQ(world().sceneLoadCount(), loads + 1);
  EXPECT_EQ(world().sceneName(), scenes::kGameScene);
  StepSeconds(1.0);
  EXPECT_EQ(world().sceneLoadCount(), loads + 1);
}

TEST_F(MenuScriptTest, PanelsSwapCanvasLayersAndAreNeverDeactivated) {
  world().developmentMode = true;
  LoadMenu();
  EXPECT_EQ(Layer("MainMenu"), "OnDisplay");
  EXPECT_EQ(Layer("Shop"), "Default");
  EXPECT_FALSE(Active("AdDialogue"));

  Tap("ShopButton");
  EXPECT_EQ(Layer("MainMenu"), "Default");
  EXPECT_EQ(Layer("Shop"), "OnDisplay");
  Tap("ShopBackButton");
  EXPECT_EQ(Layer("MainMenu"), "OnDisplay");
  EXPECT_EQ(Layer("Shop"), "Default");

  Tap("FreeCoinsButton");
  EXPECT_EQ(Layer("AdMenu"), "OnDisplay");
  EXPECT_TRUE(Active("AdDialogue"));
  Tap("AdBackButton");
  EXPECT_EQ(Layer("MainMenu"), "OnDisplay");
  EXPECT_EQ(Layer("AdMenu"), "Default");
  EXPECT_FALSE(Active("AdDialogue"));
  for (const char* panel : {"MainMenu", "Shop", "AdMenu"}) EXPECT_TRUE(Active(panel)) << panel;

  // A press where the menu in front has no button reaches nothing behind it: the shop's first
  // entry lies under the logo.
  Tap("ShopButton");
  const engine::Vec2 entry = CentreOf("Skin beach");
  Tap("ShopBackButton");
  TapAt(entry);
  EXPECT_FALSE(Active("ConfirmWindow"));
  EXPECT_EQ(Layer("MainMenu"), "OnDisplay");
}

TEST_F(MenuScriptTest, TheSocialButtonOpensTheSettingAndABadAddressIsRefusedWithALine) {
  RecordingOpener opener;
  MenuScript::linkOpener = &opener;
  world().developmentMode = true;
  LoadMenu();
  Tap("SocialButton");
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0], platform::GameConfig::Current().socialLink);
  EXPECT_EQ(opener.opened[0].rfind("https://", 0), 0u);

  for (const char* bad : {"socialLink=http://plain.example.org", "socialLink=ftp://x.org",
                          "socialLink=https://a b", "socialLink=javascript:alert(1)"}) {
    engine::Log::ClearCaptured();
    EXPECT_FALSE(platform::GameConfig::Current().ApplyOverride(bad)) << bad;
    EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "socialLink")) << bad;
  }
  EXPECT_TRUE(platform::GameConfig::Current().ApplyOverride(
      "socialLink=https://beatsweep.example.org/news"));
  Tap("SocialButton");
  EXPECT_EQ(opener.opened.back(), "https://beatsweep.example.org/news");

  // The platform's opener itself refuses what is not http(s), with its line.
  engine::Log::ClearCaptured();
  EXPECT_FALSE(platform::LinkOpener{}.Open("file:///etc/passwd"));
  EXPECT_TRUE(LogContains("only http:// and https://"));
}

// The press is answered on screen either way, for a few seconds: a desktop with no browser set
// up opens nothing, and the player learns where the page is.
TEST_F(MenuScriptTest, TheSocialButtonSaysWhatHappenedAndTheNoteGoesAway) {
  RecordingOpener opener;
  MenuScript::linkOpener = &opener;
  world().developmentMode = true;
  LoadMenu();
  auto note = [&] { return Obj("SocialToastText")->GetComponent<engine::Text>()->text; };
  EXPECT_FALSE(Active("SocialToast"));
  Tap("SocialButton");
  EXPECT_TRUE(Active("SocialToast"));
  EXPECT_EQ(note(), "Opening our page in your browser");
  opener.opens = false;
  Tap("SocialButton");
  EXPECT_EQ(note(),
            "No browser opened. Visit us at\n" + platform::GameConfig::Current().socialLink);
  Step(static_cast<int>(MenuScript::kToastSeconds * 60.0f) - 10);
  EXPECT_TRUE(Active("SocialToast")) << "the second press keeps it up its whole time";
  Step(20);
  EXPECT_FALSE(Active("SocialToast"));
}

TEST_F(MenuScriptTest, ExitQuitsTheProgram) {
  world().developmentMode = true;
  LoadMenu();
  EXPECT_FALSE(world().quitRequested());
  Tap("ExitButton");
  EXPECT_TRUE(world().quitRequested());
}

}  // namespace
