#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiInputRouter.h"
#include "support/EngineFixture.h"

using engine::Button;
using engine::Canvas;
using engine::Key;
using engine::RectTransform;
using engine::SceneObject;
using engine::Slider;
using engine::Toggle;
using engine::TouchPhase;
using engine::UiInputRouter;
using engine::Vec2;

namespace {

// On the reference 1080 x 1920 screen a canvas pixel is a screen pixel. The button spans
// x 440..640, y 920..1000 (200 x 80, centred); the slider spans x 140..940, y 1500..1540.
constexpr Vec2 kOnButton{540, 960};
constexpr Vec2 kOffUi{540, 300};

class UiInputRouterTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    canvas = Make("Canvas")->AddComponent<Canvas>();
    button = AddControl<Button>("Play", {200, 80}, {0, 0});
    button->onClick.Subscribe([this] { ++clicks; });
    router = std::make_unique<UiInputRouter>(world());
  }
  void TearDown() override {
    router.reset();
    EngineFixture::TearDown();
  }

  template <class T>
  T* AddControl(const std::string& name, Vec2 size, Vec2 offset) {
    SceneObject* obj = Make(name, &canvas->object());
    auto* rt = obj->AddComponent<RectTransform>();
    rt->sizeDelta = size;
    rt->anchoredPosition = offset;
    obj->AddComponent<engine::Image>();
    return obj->AddComponent<T>();
  }
  Slider* AddSlider() {
    auto* s = AddControl<Slider>("Volume", {800, 40}, {0, 560});
    s->SetRange(0, 100);
    return s;
  }

  // The touches the game saw in the next frame, as "finger:phase".
  std::vector<std::string> Frame() {
    Step();
    std::vector<std::string> seen;
    for (int i = 0; i < input().touchCount(); ++i) {
      const auto& t = input().GetTouch(i);
      static const char* kPhase[] = {"began", "moved", "stationary", "ended", "cancelled"};
      seen.push_back(std::to_string(t.fingerId) + ":" + kPhase[static_cast<int>(t.phase)]);
    }
    return seen;
  }
  using Seen = std::vector<std::string>;

  Canvas* canvas = nullptr;
  Button* button = nullptr;
  std::unique_ptr<UiInputRouter> router;
  int clicks = 0;
};

TEST_F(UiInputRouterTest, PressOnAButtonClicksOnReleaseAndNeverReachesTheGame) {
  router->PointerDown(0, kOnButton);
  EXPECT_TRUE(button->pressed);
  EXPECT_EQ(clicks, 0);  // not on the way down
  EXPECT_EQ(Frame(), Seen{});
  router->PointerMove(0, kOnButton + Vec2{20, 5});
  router->PointerUp(0, kOnButton + Vec2{20, 5});
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(button->pressed);
  EXPECT_EQ(Frame(), Seen{});
  EXPECT_EQ(Frame(), Seen{});
  EXPECT_FALSE(router->heldByUi(0));
}

TEST_F(UiInputRouterTest, OtherPointersReachTheGameUnchangedWithTheirFingerIndex) {
  router->PointerDown(3, kOffUi);
  EXPECT_EQ(Frame(), Seen{"3:began"});
  router->PointerMove(3, kOffUi + Vec2{0, 40});
  EXPECT_EQ(input().GetTouch(0).position, kOffUi);
  EXPECT_EQ(Frame(), Seen{"3:moved"});
  EXPECT_EQ(input().GetTouch(0).position, (kOffUi + Vec2{0, 40}));
  EXPECT_EQ(Frame(), Seen{"3:stationary"});
  router->PointerUp(3, kOffUi + Vec2{0, 40});
  EXPECT_EQ(Frame(), Seen{"3:ended"});
  router->KeyPressed(Key::K);
  Step();
  EXPECT_TRUE(input().GetKeyDown(Key::K));
}

TEST_F(UiInputRouterTest, AGameFingerThatSlidesOverAButtonStaysTheGamesAndClicksNothing) {
  router->PointerDown(0, kOffUi);
  router->PointerMove(0, kOnButton);
  router->PointerUp(0, kOnButton);
  EXPECT_EQ(Frame(), Seen{"0:began"});
  EXPECT_EQ(Frame(), Seen{"0:ended"});
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(button->pressed);
}

TEST_F(UiInputRouterTest, SlidingOffTheButtonBeforeReleaseCancelsTheClick) {
  router->PointerDown(0, kOnButton);
  router->PointerMove(0, kOffUi);
  EXPECT_FALSE(button->pressed);  // the pressed look follows the pointer
  router->PointerMove(0, kOnButton);
  EXPECT_TRUE(button->pressed);
  router->PointerMove(0, kOffUi);
  router->PointerUp(0, kOffUi);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(Frame(), Seen{});  // the finger stayed the UI's throughout
}

TEST_F(UiInputRouterTest, ReleaseOverAnotherControlClicksNeither) {
  auto* other = AddControl<Button>("Shop", {200, 80}, {0, -200});
  int otherClicks = 0;
  other->onClick.Subscribe([&] { ++otherClicks; });
  router->PointerDown(0, kOnButton);
  router->PointerUp(0, kOnButton + Vec2{0, -200});
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(otherClicks, 0);
}

TEST_F(UiInputRouterTest, ANotInteractableButtonSwallowsThePress) {
  button->interactable = false;
  router->PointerDown(0, kOnButton);
  router->PointerUp(0, kOnButton);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(Frame(), Seen{});
}

TEST_F(UiInputRouterTest, ToggleFlipsOnReleaseOnly) {
  auto* toggle = AddControl<Toggle>("Mute", {100, 100}, {0, -400});
  const Vec2 on{540, 560};
  router->PointerDown(1, on);
  EXPECT_FALSE(toggle->isOn());
  router->PointerUp(1, on);
  EXPECT_TRUE(toggle->isOn());
  router->PointerDown(1, on);
  router->PointerCancel(1);  // focus lost mid-press: no flip
  EXPECT_TRUE(toggle->isOn());
  EXPECT_FALSE(toggle->pressed);
}

TEST_F(UiInputRouterTest, SliderFollowsTheDragAndPinsAtItsEnds) {
  // Half the reference size: one screen pixel is two canvas pixels, so the slider spans screen
  // x 70..470, y 750..770.
  engine::Camera::SetScreenSize(540, 960);
  auto* slider = AddSlider();
  router->PointerDown(0, {70 + 0.3f * 400, 760});
  EXPECT_NEAR(slider->value(), 30, 1e-3);
  router->PointerMove(0, {70 + 0.8f * 400, 900});  // off the bar vertically: still dragging
  EXPECT_NEAR(slider->value(), 80, 1e-3);
  router->PointerMove(0, {530, 900});
  EXPECT_NEAR(slider->value(), 100, 1e-3);
  router->PointerUp(0, {10, 760});
  EXPECT_NEAR(slider->value(), 0, 1e-3);
  EXPECT_EQ(Frame(), Seen{});
}

TEST_F(UiInputRouterTest, ANotInteractableSliderKeepsItsValueAndStillShieldsTheGame) {
  auto* slider = AddSlider();
  slider->interactable = false;
  slider->SetValue(40);
  router->PointerDown(0, {900, 1520});
  router->PointerMove(0, {200, 1520});
  router->PointerUp(0, {200, 1520});
  EXPECT_FLOAT_EQ(slider->value(), 40);
  EXPECT_EQ(Frame(), Seen{});
}

TEST_F(UiInputRouterTest, FingersOnTheUiAndOnTheGameAtOnceAreRoutedApart) {
  router->PointerDown(0, kOnButton);
  router->PointerDown(1, kOffUi);
  EXPECT_EQ(Frame(), Seen{"1:began"});
  router->PointerUp(1, kOffUi);
  EXPECT_TRUE(button->pressed);
  router->PointerUp(0, kOnButton);
  EXPECT_EQ(Frame(), Seen{"1:ended"});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiInputRouterTest, TwoFingersOnOneButtonKeepItPressedUntilTheLastLifts) {
  router->PointerDown(0, kOnButton);
  router->PointerDown(1, kOnButton + Vec2{10, 0});
  router->PointerUp(0, kOnButton);
  EXPECT_TRUE(button->pressed);
  router->PointerUp(1, kOnButton);
  EXPECT_FALSE(button->pressed);
  EXPECT_EQ(clicks, 2);
}

TEST_F(UiInputRouterTest, AControlDestroyedWhileHeldEndsTheHoldQuietly) {
  router->PointerDown(0, kOnButton);
  world().DestroyImmediate(&button->object());
  router->PointerMove(0, kOnButton);
  router->PointerUp(0, kOnButton);  // must not touch the freed button (ASan would say so)
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(router->heldByUi(0));
  router->PointerDown(0, kOnButton);  // nothing there now: the game's
  EXPECT_EQ(Frame(), Seen{"0:began"});
}

TEST_F(UiInputRouterTest, CancelAllCancelsGameFingersAndLetsGoOfControls) {
  router->PointerDown(0, kOnButton);
  router->PointerDown(2, kOffUi);
  EXPECT_EQ(Frame(), Seen{"2:began"});
  router->CancelAll();
  EXPECT_EQ(Frame(), Seen{"2:cancelled"});
  EXPECT_FALSE(button->pressed);
  router->PointerUp(0, kOnButton);  // the release after a cancel is stale
  EXPECT_EQ(clicks, 0);
}

TEST_F(UiInputRouterTest, HoverHighlightsTheControlUnderTheMouseOnly) {
  router->Hover(kOnButton);
  EXPECT_TRUE(button->highlighted);
  router->Hover(kOffUi);
  EXPECT_FALSE(button->highlighted);
  router->Hover(kOnButton);
  router->HoverEnd();
  EXPECT_FALSE(button->highlighted);
  EXPECT_EQ(Frame(), Seen{});  // hovering is never a touch
}

// ---- drag-scroll and the wheel
//
// A list window 600 x 800 at the canvas centre (screen x 240..840, y 560..1360) with a scroll
// area that records what it was asked to scroll; one entry button inside it spans
// x 290..790, y 1060..1260. The fixture's "Play" button is switched off; the wheel case puts
// it back below the list, as a control under no area.
class RecordingArea : public engine::ScrollArea {
 public:
  void ScrollBy(float canvasPixels) override { scrolled += canvasPixels; }
  bool Scrolls() const override { return scrolls; }
  float scrolled = 0.0f;
  bool scrolls = true;
};

class DragScrollTest : public UiInputRouterTest {
 protected:
  void SetUp() override {
    UiInputRouterTest::SetUp();
    SceneObject* list = Make("List", &canvas->object());
    list->AddComponent<RectTransform>()->sizeDelta = {600, 800};
    area = list->AddComponent<RecordingArea>();
    SceneObject* obj = Make("Entry", list);
    auto* rt = obj->AddComponent<RectTransform>();
    rt->sizeDelta = {500, 200};
    rt->anchoredPosition = {0, 200};
    obj->AddComponent<engine::Image>();
    entry = obj->AddComponent<Button>();
    entry->onClick.Subscribe([this] { ++entryClicks; });
    button->object().SetActive(false);  // the plain button is used by the wheel case only
  }
  static constexpr Vec2 kOnEntry{540, 1160};
  RecordingArea* area = nullptr;
  Button* entry = nullptr;
  int entryClicks = 0;
};

TEST_F(DragScrollTest, APressThatStaysWithinTheThresholdClicksTheEntryAndScrollsNothing) {
  struct Case {
    const char* name;
    Vec2 move;
    bool scrolls;  // whether the area can scroll at all
  };
  const Case cases[] = {
      {"still", {0, 0}, true},
      {"12 px up, exactly the threshold", {0, 12}, true},
      {"8 px each way", {8, -8}, true},  // 11.3 px
      {"a 60 px wobble on a list that fits", {0, 60}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    entryClicks = 0;
    area->scrolled = 0.0f;
    area->scrolls = c.scrolls;
    router->PointerDown(0, kOnEntry);
    router->PointerMove(0, kOnEntry + c.move);
    EXPECT_TRUE(entry->pressed);
    router->PointerUp(0, kOnEntry + c.move);
    EXPECT_EQ(entryClicks, 1);
    EXPECT_FLOAT_EQ(area->scrolled, 0.0f);
  }
  EXPECT_EQ(Frame(), Seen{});
}

TEST_F(DragScrollTest, ADragPastTheThresholdScrollsFromThePressAndNeverClicks) {
  router->PointerDown(0, kOnEntry);
  router->PointerMove(0, kOnEntry + Vec2{0, 10});
  EXPECT_FLOAT_EQ(area->scrolled, 0.0f);
  router->PointerMove(0, kOnEntry + Vec2{3, 13});  // past 12: the whole 13 at once
  EXPECT_FLOAT_EQ(area->scrolled, 13.0f);
  EXPECT_FALSE(entry->pressed) << "the entry let go";
  router->PointerMove(0, kOnEntry + Vec2{0, 300});  // off the entry and the list: still the drag
  EXPECT_FLOAT_EQ(area->scrolled, 300.0f);
  EXPECT_FALSE(entry->pressed);
  router->PointerMove(0, kOnEntry + Vec2{0, 40});  // back down: content back down
  router->PointerUp(0, kOnEntry);                  // let go where it started
  EXPECT_FLOAT_EQ(area->scrolled, 0.0f);
  EXPECT_EQ(entryClicks, 0) << "released over the entry it went down on, yet a drag";
  EXPECT_EQ(Frame(), Seen{});
  EXPECT_FALSE(router->heldByUi(0));
  // The next press is a fresh one: a tap clicks again.
  router->PointerDown(0, kOnEntry);
  router->PointerUp(0, kOnEntry);
  EXPECT_EQ(entryClicks, 1);
}

TEST_F(DragScrollTest, TheDragIsInCanvasPixelsAndSurvivesTheAreaGoing) {
  // Half the reference size: the entry is at screen (270, 580) and a 20 px drag is 40 canvas px.
  engine::Camera::SetScreenSize(540, 960);
  router->PointerDown(0, {270, 580});
  router->PointerMove(0, {270, 560});
  EXPECT_FLOAT_EQ(area->scrolled, -40.0f);
  world().DestroyImmediate(&area->object());
  router->PointerMove(0, {270, 500});  // must not touch the freed area (ASan would say so)
  router->PointerUp(0, {270, 500});
  EXPECT_FALSE(router->heldByUi(0));
  EXPECT_EQ(entryClicks, 0);
}

TEST_F(DragScrollTest, ASliderInsideTheAreaKeepsItsOwnDrag) {
  SceneObject* bar = Make("Bar", &area->object());
  auto* rt = bar->AddComponent<RectTransform>();
  rt->sizeDelta = {40, 600};
  rt->anchoredPosition = {280, 0};  // screen x 800..840, y 660..1260
  bar->AddComponent<engine::Image>();
  auto* slider = bar->AddComponent<Slider>();
  router->PointerDown(0, {820, 700});
  router->PointerMove(0, {700, 700});
  router->PointerUp(0, {700, 700});
  EXPECT_FLOAT_EQ(area->scrolled, 0.0f);
  EXPECT_FLOAT_EQ(slider->value(), 0.0f) << "pinned at its left end";
}

TEST_F(DragScrollTest, TheWheelScrollsTheAreaUnderTheMouseOnly) {
  button->object().SetActive(true);
  button->object().GetComponent<RectTransform>()->anchoredPosition = {0, -700};  // y 220..300
  router->Wheel(kOnEntry, -2.0f);  // two notches towards the player: down the list
  EXPECT_FLOAT_EQ(area->scrolled, 2.0f * area->wheelStep);
  router->Wheel(kOnEntry, 0.5f);  // a trackpad's half notch back up
  EXPECT_FLOAT_EQ(area->scrolled, 1.5f * area->wheelStep);
  area->scrolls = false;
  router->Wheel(kOnEntry, -1.0f);
  EXPECT_FLOAT_EQ(area->scrolled, 1.5f * area->wheelStep) << "a list that fits stays";
  router->Wheel({540, 260}, 1.0f);  // over a control outside any area: swallowed
  Step();
  EXPECT_FLOAT_EQ(input().wheelDelta(), 0.0f);
  // Over no control the game gets it, summed over the frame and gone the frame after.
  router->Wheel({540, 100}, 1.0f);
  router->Wheel({540, 100}, 2.0f);
  Step();
  EXPECT_FLOAT_EQ(input().wheelDelta(), 3.0f);
  Step();
  EXPECT_FLOAT_EQ(input().wheelDelta(), 0.0f);
}

}  // namespace
