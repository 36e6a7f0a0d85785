// The options screen in the real menu scene: opened by its button, driven by keys and presses,
// editing the preferences at once and handing the keys back when it closes.
#include "game/screens/OptionsScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Canvas.h"
#include "game/screens/MenuSceneFixture.h"
#include "platform/preferences/Preferences.h"

namespace {

using engine::Key;
using platform::KeyBindings;
using platform::Preferences;

class OptionsScreenTest : public MenuSceneFixture {
 protected:
  void SetUp() override {
    MenuSceneFixture::SetUp();
    Preferences::Reset();
    world().developmentMode = true;  // no intro over the menu
    LoadMenu();
    Tap("OptionsButton");
    screen = world().Find("OptionsCanvas")->GetComponent<OptionsScreen>();
  }
  void TearDown() override {
    Preferences::Reset();
    MenuSceneFixture::TearDown();
  }
  void Press(Key key) {
    input().KeyPressed(key);
    Step();
  }
  void Name(const char* name) {
    input().KeyNamed(name);
    Step();
  }
  const Preferences::Values& prefs() { return Preferences::Current().values(); }

  OptionsScreen* screen = nullptr;
};

TEST_F(OptionsScreenTest, OpensInFrontOfTheMenuAndEscapeBringsTheMenuBack) {
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->isOpen());
  EXPECT_TRUE(Active("OptionsRoot"));
  EXPECT_EQ(Layer("OptionsCanvas"), "OnDisplay");
  EXPECT_EQ(Layer("MainMenu"), "Default");
  EXPECT_TRUE(OptionsScreen::KeysAreTaken(world()));
  Press(Key::Escape);
  EXPECT_FALSE(screen->isOpen());
  EXPECT_FALSE(Active("OptionsRoot"));
  EXPECT_EQ(Layer("MainMenu"), "OnDisplay");
  Step();
  EXPECT_FALSE(OptionsScreen::KeysAreTaken(world()));
}

// Keys: Down moves, Right and Left change, Enter toggles; a volume reaches the sound at once.
TEST_F(OptionsScreenTest, KeysMoveAndChangeAndTheVolumeIsSetAtOnce) {
  sound.calls.clear();
  Press(Key::Left);  // music 100 -> 95
  EXPECT_EQ(prefs().musicVolume, 95);
  EXPECT_EQ(sound.Calls("param Music_Volume"), (std::vector<std::string>{"param Music_Volume 95"}));
  Press(Key::Down);
  Press(Key::Down);
  EXPECT_EQ(screen->selected(), OptionsScreen::kMute);
  Press(Key::Enter);
  EXPECT_TRUE(prefs().muted);
  EXPECT_EQ(sound.Calls("param Music_Volume").back(), "param Music_Volume 0");
  Press(Key::Up);  // effects
  Press(Key::Up);
  Press(Key::Up);  // from the first row to the last
  EXPECT_EQ(screen->selected(), OptionsScreen::kBack);
  // The frame-rate cap cycles both ways.
  screen->Select(OptionsScreen::kFrameRateCap);
  Press(Key::Right);
  EXPECT_EQ(prefs().frameRateCap, 120);
  Press(Key::Left);
  Press(Key::Left);
  EXPECT_EQ(prefs().frameRateCap, 0);
}

// Rebinding: Enter on a key row waits for a key; a taken one is refused on screen and the wait
// goes on; a free one is bound. Escape ends a wait without a change and leaves the screen open.
TEST_F(OptionsScreenTest, ARebindRefusesATakenKeyClearlyAndTakesAFreeOne) {
  screen->Select(OptionsScreen::kKeySwipeUp);
  Press(Key::Enter);
  ASSERT_EQ(screen->capturing(), 0);
  Name("A");
  EXPECT_EQ(screen->capturing(), 0);
  EXPECT_NE(screen->messageText().find("A already swipes left"), std::string::npos);
  EXPECT_EQ(prefs().keys.key(KeyBindings::Gesture::SwipeUp), "W");
  Name("I");
  EXPECT_EQ(screen->capturing(), -1);
  EXPECT_EQ(prefs().keys.key(KeyBindings::Gesture::SwipeUp), "I");

  Press(Key::Enter);
  Press(Key::Escape);
  EXPECT_TRUE(screen->isOpen());
  EXPECT_EQ(prefs().keys.key(KeyBindings::Gesture::SwipeUp), "I");
  Tap("OptionsResetKeysRow");
  EXPECT_EQ(prefs().keys, KeyBindings{});
}

// The calibration from the menu: the click track plays, taps count, Escape stops it and goes
// back to the list; a press on the pad counts as it goes down.
TEST_F(OptionsScreenTest, CalibrationPlaysTheClickTrackAndCountsTaps) {
  Tap("OptionsCalibrateRow");
  ASSERT_TRUE(screen->calibrating());
  EXPECT_TRUE(Active("OptionsCalibration"));
  EXPECT_FALSE(Active("OptionsList"));
  EXPECT_EQ(sound.Calls("post Play_Calibration").size(), 1u);
  Press(Key::Space);
  const engine::Vec2 pad = CentreOf("CalibrationPad");
  router->PointerDown(0, pad);
  Step();
  router->PointerUp(0, pad);
  Step();
  EXPECT_EQ(screen->calibration().tapCount(), 2);
  EXPECT_FALSE(Active("CalibrationSaveButton")) << "fewer than 16 taps: nothing to save";
  Press(Key::Escape);
  EXPECT_FALSE(screen->calibrating());
  EXPECT_TRUE(screen->isOpen());
  EXPECT_EQ(sound.Calls("post Stop_Calibration").size(), 1u);
}

}  // namespace
