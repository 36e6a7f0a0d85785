// The options screen in the real menu scene: opened by its button, driven by keys and presses,
// editing the preferences at once and handing the keys back when it closes.
#include "game/screens/OptionsScreen.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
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

// The rows stand in their sections: top down, each heading (SOUND, DISPLAY, PLAY, ACCOUNT)
// over the rows shown from its first row to the next section's, nothing crossing what lies
// above it, and BACK last, under no heading.
void ExpectSectionsHeadTheirRows(engine::World& world, const OptionsScreen& screen) {
  const engine::Vec2 canvas{1080.0f, 1920.0f};
  const char* names[] = {"Sound", "Display", "Play", "Account"};
  ASSERT_EQ(std::size(names), static_cast<size_t>(OptionsScreen::kSectionCount));
  auto rect = [&](const engine::SceneObject* o) {
    return o->GetComponent<engine::RectTransform>()->CanvasRect(canvas);
  };
  float above = canvas.y;  // the bottom edge of what lies above
  auto below = [&](const engine::SceneObject* o) {
    const engine::Rect r = rect(o);
    EXPECT_LE(r.y + r.height, above + 0.01f) << o->name() << " crosses what lies above it";
    above = r.y;
  };
  for (int s = 0; s < OptionsScreen::kSectionCount; ++s) {
    const engine::SceneObject* heading =
        world.FindIncludingInactive(std::string("Options") + names[s] + "Section");
    ASSERT_TRUE(heading && heading->activeInHierarchy()) << names[s];
    below(heading);
    const int end = s + 1 < OptionsScreen::kSectionCount ? OptionsScreen::kSections[s + 1].firstRow
                                                         : static_cast<int>(OptionsScreen::kBack);
    int shown = 0;
    for (int row = OptionsScreen::kSections[s].firstRow; row < end; ++row) {
      const engine::SceneObject* obj = screen.rows[static_cast<size_t>(row)].object.get();
      ASSERT_NE(obj, nullptr);
      if (!obj->activeInHierarchy()) continue;
      below(obj);
      ++shown;
    }
    EXPECT_GT(shown, 0) << names[s] << " heads no row";
  }
  below(screen.rows[OptionsScreen::kBack].object.get());
  EXPECT_GE(above, 0.0f) << "BACK runs off the canvas";
}

TEST_F(OptionsScreenTest, TheRowsStandInTheirSections) {
  ExpectSectionsHeadTheirRows(world(), *screen);
}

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

// For fingers (a phone's page): the rows for keys and the frame-rate cap are left out, the rest
// are tall enough for a finger and do not overlap, no key hint shows, a tap on a row still works,
// and keys (a keyboard on a phone) step over the rows left out.
class OptionsForFingersTest : public MenuSceneFixture {
 protected:
  void SetUp() override {
    MenuSceneFixture::SetUp();
    Preferences::Reset();
    OptionsScreen::forFingers = true;  // before the menu is built, as the page sets it
    world().developmentMode = true;
    LoadMenu();
    Tap("OptionsButton");
    screen = world().Find("OptionsCanvas")->GetComponent<OptionsScreen>();
  }
  void TearDown() override {
    OptionsScreen::forFingers = false;
    Preferences::Reset();
    MenuSceneFixture::TearDown();
  }
  OptionsScreen* screen = nullptr;
};

TEST_F(OptionsForFingersTest, RowsForAFingerWithoutTheKeysRows) {
  ASSERT_NE(screen, nullptr);
  const char* leftOut[] = {"KeySwipeUp", "KeySwipeDown", "KeySwipeLeft", "KeySwipeRight",
                           "KeyTap",     "ResetKeys",    "FrameRateCap"};
  for (const char* name : leftOut)
    EXPECT_FALSE(Active(std::string("Options") + name + "Row")) << name;
  const engine::Vec2 canvasSize{1080.0f, 1920.0f};
  float lastTop = 1e9f;
  int shown = 0;
  for (int row = 0; row < OptionsScreen::kRowCount; ++row) {
    engine::SceneObject* obj = screen->rows[static_cast<size_t>(row)].object.get();
    ASSERT_NE(obj, nullptr);
    if (!obj->activeInHierarchy()) continue;
    ++shown;
    const engine::Rect r = obj->GetComponent<engine::RectTransform>()->CanvasRect(canvasSize);
    EXPECT_GE(r.height, 134.0f) << obj->name();  // 44.7 CSS pixels on a 360 x 640 phone
    EXPECT_LE(r.y + r.height, lastTop) << obj->name() << " overlaps the row above";
    EXPECT_GE(r.y, 0.0f) << obj->name() << " runs off the canvas";
    lastTop = r.y;
  }
  EXPECT_EQ(shown, 10);
  EXPECT_EQ(screen->messageText(), "");
  ExpectSectionsHeadTheirRows(world(), *screen);

  Tap("OptionsFullscreenRow");
  EXPECT_TRUE(Preferences::Current().values().fullscreen);
  screen->Select(OptionsScreen::kVisualOffset);
  input().KeyPressed(Key::Down);
  Step();
  EXPECT_EQ(screen->selected(), OptionsScreen::kFullscreen);
  input().KeyPressed(Key::Down);
  Step();
  EXPECT_EQ(screen->selected(), OptionsScreen::kPauseOnFocusLoss);
}
