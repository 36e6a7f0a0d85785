// The player's key bindings end to end: SDL key events through the desktop input into the
// game's swipe detector and cleaning area.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/desktop/DesktopInput.h"
#include "app/desktop/Letterbox.h"
#include "common/Enums.h"
#include "common/Tags.h"
#include "engine/Camera.h"
#include "engine/Physics.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "engine/ui/UiInputRouter.h"
#include "game/input/SwipeDetector.h"
#include "game/input/TouchNHoldDetector.h"
#include "game/judging/CleaningArea.h"
#include "game/obstacles/Object_Sofa.h"
#include "game/obstacles/Object_Trash.h"
#include "platform/preferences/Preferences.h"
#include "support/EngineFixture.h"

namespace {

using platform::KeyBindings;
using platform::Preferences;
using Strings = std::vector<std::string>;

Strings& Events() {
  static Strings events;
  return events;
}
void OnHit(ObjectType type, InputGrade) {
  Events().push_back(std::string("hit ") + ToString(type));
}
void OnMiss(ObjectType type, InputType input) {
  Events().push_back(std::string("miss ") + ToString(type) + " " + ToString(input));
}

SDL_Event KeyDown(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  return e;
}

// The cleaning area at the origin with the gesture detectors, as the game scene has them.
class KeyRebindingTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Preferences::Reset();
    Events().clear();
    engine::SceneObject* cam = Make("Main Camera");
    cam->SetTag(std::string(engine::Camera::kMainCameraTag));
    cam->AddComponent<engine::Camera>()->orthographicSize = 8.0f;
    engine::SceneObject* detectors = Make("InputDetector");
    detectors->AddComponent<SwipeDetector>();
    detectors->AddComponent<TouchNHoldDetector>();
    Make("GradeArea")->AddComponent<engine::Animator>();
    engine::SceneObject* area = Make("CleaningArea");
    area->AddComponent<engine::BoxTrigger>(engine::Vec2{9.0f, 2.8f});
    area->AddComponent<CleaningArea>();
    CleaningArea::OnHit.Subscribe(&OnHit);
    CleaningArea::OnMiss.Subscribe(&OnMiss);
    router = std::make_unique<engine::UiInputRouter>(world());
    desktopInput = std::make_unique<desktop::DesktopInput>(world(), *router);
    box.Update(1080, 1920, 1080, 1920);
    Step(1, 0.02);
  }
  void TearDown() override {
    CleaningArea::OnHit.Unsubscribe(&OnHit);
    CleaningArea::OnMiss.Unsubscribe(&OnMiss);
    desktopInput.reset();
    router.reset();
    Preferences::Reset();
    EngineFixture::TearDown();
  }
  template <class K>
  void AddObstacle(const std::string& name) {
    engine::SceneObject* o = Make(name);
    o->SetTag(std::string(tags::kObject));
    o->AddComponent<engine::BoxTrigger>(engine::Vec2{1.6f, 1.4f});
    o->AddComponent<engine::Body>();
    o->AddComponent<engine::Animator>();
    o->AddComponent<K>();
    Step(1, 0.02);
  }
  void Press(SDL_Keycode key) {
    desktopInput->Handle(KeyDown(key), box);
    Step(2);
  }
  void Bind(KeyBindings::Gesture g, const char* name) {
    Preferences::Values v = Preferences::Current().values();
    ASSERT_TRUE(v.keys.Bind(g, name));
    Preferences::Current().Apply(v);
  }

  std::unique_ptr<engine::UiInputRouter> router;
  std::unique_ptr<desktop::DesktopInput> desktopInput;
  desktop::Letterbox box;
};

// Swipe up moved from W to I: I cleans the sofa W used to, and W no longer swipes at all (no
// hit, and no miss either); the arrow still swipes up.
TEST_F(KeyRebindingTest, AReboundKeyCleansWhatItsGestureCleansAndTheOldKeyNoLongerDoes) {
  Bind(KeyBindings::Gesture::SwipeUp, "I");
  AddObstacle<Object_Sofa>("Sofa");
  Press(SDLK_w);
  EXPECT_EQ(Events(), Strings{});
  Press(SDLK_i);
  EXPECT_EQ(Events(), (Strings{"hit SOFA"}));

  AddObstacle<Object_Sofa>("Sofa 2");
  Press(SDLK_UP);
  EXPECT_EQ(Events(), (Strings{"hit SOFA", "hit SOFA"}));

  // The tap moved to Space: K does nothing, Space cleans the cup.
  Bind(KeyBindings::Gesture::Tap, "Space");
  AddObstacle<Object_Trash>("Cup");
  Press(SDLK_k);
  EXPECT_EQ(Events().size(), 2u);
  Press(SDLK_SPACE);
  EXPECT_EQ(Events().back(), "hit TRASH");

  // Back to the defaults: W swipes up again, I is nobody's.
  Preferences::Values v = Preferences::Current().values();
  v.keys.ResetToDefaults();
  Preferences::Current().Apply(v);
  Events().clear();
  AddObstacle<Object_Sofa>("Sofa 3");
  Press(SDLK_i);
  EXPECT_EQ(Events(), Strings{});
  Press(SDLK_w);
  EXPECT_EQ(Events(), (Strings{"hit SOFA"}));
}

}  // namespace
