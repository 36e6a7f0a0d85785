#include <string>
#include <vector>

#include "engine/SortingLayers.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiHitTest.h"
#include "support/EngineFixture.h"

using engine::Button;
using engine::Canvas;
using engine::Component;
using engine::Rect;
using engine::RectTransform;
using engine::SceneObject;
using engine::Slider;
using engine::SortingLayers;
using engine::Toggle;
using engine::UiHitTest;
using engine::Vec2;

namespace {

constexpr Vec2 kScreen{1080, 1920};

class UiTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    SortingLayers::Reset();
  }
  void TearDown() override {
    SortingLayers::Reset();
    EngineFixture::TearDown();
  }

  Canvas* MakeCanvas(const std::string& name, const std::string& layer, int order) {
    auto* c = Make(name)->AddComponent<Canvas>();
    c->sortingLayer = layer;
    c->sortingOrder = order;
    return c;
  }
  // A centred button of `size` at `offset` from the canvas centre.
  Button* MakeButton(const std::string& name, SceneObject* parent, Vec2 size, Vec2 offset = {}) {
    auto* obj = Make(name, parent);
    auto* rt = obj->AddComponent<RectTransform>();
    rt->sizeDelta = size;
    rt->anchoredPosition = offset;
    obj->AddComponent<engine::Image>();
    return obj->AddComponent<Button>();
  }
};

// ------------------------------------------------------------------ slider

TEST_F(UiTest, SliderClampsAndRoundsEveryWayOfSettingIt) {
  struct Case {
    float min, max;
    bool whole;
    float set;
    float value;
    float normalized;
  } cases[] = {
      {0, 100, false, 120, 100, 1},
      {0, 100, false, -5, 0, 0},
      {0, 100, false, 25.5f, 25.5f, 0.255f},
      {0, 100, true, 49.5f, 50, 0.5f},
      {0, 100, true, 49.4f, 49, 0.49f},
      {0, 100, true, 100.4f, 100, 1},
      {-1, 1, false, 0, 0, 0.5f},
      {0.2f, 0.8f, true, 0.5f, 0.8f, 1},  // no whole number inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.min << ".." << c.max << " whole " << c.whole << " set " << c.set);
    auto* s = Make("Slider")->AddComponent<Slider>();
    s->SetRange(c.min, c.max);
    s->SetWholeNumbers(c.whole);
    s->SetValue(c.set);
    EXPECT_FLOAT_EQ(s->value(), c.value);
    EXPECT_NEAR(s->normalizedValue(), c.normalized, 1e-5f);
    s->SetValueWithoutNotify(c.set);
    EXPECT_FLOAT_EQ(s->value(), c.value);
  }
}

TEST_F(UiTest, SliderNotifiesOnlyRealChangesIncludingOnesFromANewRange) {
  auto* s = Make("Lifebar")->AddComponent<Slider>();
  std::vector<float> seen;
  s->onValueChanged.Subscribe([&](float v) { seen.push_back(v); });
  s->SetRange(0, 100);
  s->SetValue(50);
  s->SetValue(50);     // same value: silent
  s->SetValue(150);    // clamped to 100
  s->SetValue(120);    // clamps to 100 again: silent
  s->SetMaxValue(80);  // the value moves into the new range
  s->SetNormalizedValue(0.25f);
  s->SetValueWithoutNotify(10);
  EXPECT_EQ(seen, (std::vector<float>{50, 100, 80, 20}));
  EXPECT_FLOAT_EQ(s->value(), 10);
}

// ------------------------------------------------------------------ button, toggle

class Menu : public Component {
 public:
  int starts = 0;
  void StartGame() { ++starts; }
};

TEST_F(UiTest, ButtonClickHonoursInteractableEnabledAndActive) {
  auto* panel = Make("Panel");
  auto* button = MakeButton("Restart", panel, {200, 80});
  int clicks = 0;
  button->onClick.Subscribe([&] { ++clicks; });

  EXPECT_TRUE(button->Click());
  button->interactable = false;
  EXPECT_FALSE(button->Click());
  button->interactable = true;
  panel->SetActive(false);  // inactive through the parent
  EXPECT_FALSE(button->Click());
  panel->SetActive(true);
  button->SetEnabled(false);
  EXPECT_FALSE(button->Click());
  button->SetEnabled(true);
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(clicks, 2);
}

TEST_F(UiTest, ButtonSkipsListenersOfDestroyedComponentsAndSurvivesRemovalDuringAClick) {
  auto* button = MakeButton("Play", nullptr, {200, 80});
  auto* menu = Make("Menu")->AddComponent<Menu>();
  button->onClick.Subscribe(menu, &Menu::StartGame);
  std::vector<std::string> calls;
  button->onClick.Subscribe([&] {
    calls.push_back("first");
    button->onClick.Clear();  // later listeners of this click are not called
    button->onClick.Subscribe([&] { calls.push_back("added"); });
  });
  button->onClick.Subscribe([&] { calls.push_back("removed"); });

  button->Click();
  EXPECT_EQ(menu->starts, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  button->Click();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));

  button->onClick.Subscribe(menu, &Menu::StartGame);
  world().DestroyImmediate(&menu->object());
  EXPECT_EQ(button->onClick.Count(), 1u);  // the destroyed menu's binding is dead
  button->Click();                         // must not touch the freed menu (ASan would say so)
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(UiTest, ToggleNotifiesChangesButNotSilentSets) {
  auto* t = Make("Skin")->AddComponent<Toggle>();
  std::vector<bool> seen;
  t->onValueChanged.Subscribe([&](bool on) { seen.push_back(on); });
  t->SetIsOn(true);
  t->SetIsOn(true);
  t->SetIsOnWithoutNotify(false);
  EXPECT_FALSE(t->isOn());
  t->interactable = false;
  EXPECT_FALSE(t->Press());  // presses need it interactable...
  t->SetIsOn(true);          // ...code does not
  EXPECT_EQ(seen, (std::vector<bool>{true, true}));
}

TEST_F(UiTest, TintFollowsTheLookAndTheMultiplier) {
  auto* b = MakeButton("Buy", nullptr, {100, 100});
  b->colors.normalColor = {0.5f, 0.5f, 0.5f, 1};
  b->colors.colorMultiplier = 2;
  EXPECT_EQ(b->TintColor(), (engine::Color{1, 1, 1, 1}));  // clamped to 1
  b->interactable = false;
  b->colors.colorMultiplier = 1;
  EXPECT_EQ(b->TintColor(), b->colors.disabledColor);
}

// ------------------------------------------------------------------ layout

TEST_F(UiTest, RectTransformPlacesByAnchorsPivotAndSizeDelta) {
  auto* canvas = MakeCanvas("Canvas", "Default", 0);
  auto* panelObj = Make("Content", &canvas->object());
  auto* panel = panelObj->AddComponent<RectTransform>();
  panel->anchoredPosition = {0, 100};
  panel->sizeDelta = {200, 80};
  EXPECT_EQ(panel->CanvasRect(), (Rect{440, 1020, 200, 80}));
  EXPECT_EQ(panel->rect(), (Rect{-100, -40, 200, 80}));

  // A child stretched over the panel's width, 10 px inset each side, pinned to its top.
  auto* child = Make("Row", panelObj)->AddComponent<RectTransform>();
  child->anchorMin = {0, 1};
  child->anchorMax = {1, 1};
  child->pivot = {0.5f, 1};
  child->sizeDelta = {-20, 30};
  EXPECT_EQ(child->CanvasRect(), (Rect{450, 1070, 180, 30}));

  child->SetSize({100, 30});  // through the stretch: sizeDelta absorbs the difference
  EXPECT_EQ(child->sizeDelta, (Vec2{-100, 30}));
  EXPECT_EQ(child->size(), (Vec2{100, 30}));
}

// ------------------------------------------------------------------ hit test

TEST_F(UiTest, HitTestPicksTheTopCanvasThenOrderThenHierarchy) {
  SortingLayers::Register("OnDisplay", 1);
  auto* menu = MakeCanvas("MainMenu", "OnDisplay", 0);
  auto* shop = MakeCanvas("Shop", "Default", 10);
  Button* play = MakeButton("Play", &menu->object(), {400, 200});
  Button* buy = MakeButton("Buy", &shop->object(), {400, 200});
  const Vec2 centre{540, 960};

  // The higher layer wins over a higher sorting order.
  EXPECT_EQ(UiHitTest::TopButtonAt(world(), centre, kScreen), play);
  // Swap the layers, as entering the shop does.
  menu->sortingLayer = "Default";
  shop->sortingLayer = "OnDisplay";
  EXPECT_EQ(UiHitTest::TopButtonAt(world(), centre, kScreen), buy);
  // Same layer: the sorting order decides.
  shop->sortingLayer = "Default";
  EXPECT_EQ(UiHitTest::TopButtonAt(world(), centre, kScreen), buy);
  shop->sortingOrder = 0;
  // All equal: later in the hierarchy draws on top; a later sibling too.
  EXPECT_EQ(UiHitTest::TopButtonAt(world(), centre, kScreen), buy);
  Button* sibling = MakeButton("Confirm", &menu->object(), {50, 50});
  shop->sortingOrder = -1;
  EXPECT_EQ(UiHitTest::TopButtonAt(world(), centre, kScreen), sibling);
  // An inactive control, or a switched-off canvas, is not there at all.
  sibling->object().SetActive(false);
  EXPECT_EQ(UiHitTest::TopButtonAt(world(), centre, kScreen), play);
  menu->SetEnabled(false);
  EXPECT_EQ(UiHitTest::TopButtonAt(world(), centre, kScreen), buy);
  // Outside every rectangle: nothing.
  EXPECT_FALSE(UiHitTest::TopControlAt(world(), {10, 10}, kScreen));
}

TEST_F(UiTest, HitTestMeasuresAControlByItsNearestCanvasWhileTheControlIsLive) {
  SceneObject* outer = &MakeCanvas("Outer", "Default", 0)->object();
  // A canvas half the reference height: each of its pixels is two screen pixels.
  auto* inner = Make("Inner", outer)->AddComponent<Canvas>();
  inner->referenceResolution = {540, 960};
  Button* ok = MakeButton("Ok", &inner->object(), {100, 100});
  // 200 x 200 screen pixels around the centre: (630, 960) is inside only by the inner canvas.
  const Vec2 nearEdge{630, 960};
  EXPECT_EQ(UiHitTest::TopButtonAt(world(), nearEdge, kScreen), ok);
  EXPECT_FALSE(UiHitTest::TopControlAt(world(), {660, 960}, kScreen));
  // The nearest canvas switched off hides the button, though the outer one is on.
  inner->SetEnabled(false);
  EXPECT_FALSE(UiHitTest::TopControlAt(world(), nearEdge, kScreen));
  inner->SetEnabled(true);
  // Gone while inactive, there again once active; one made later is found at once.
  ok->object().SetActive(false);
  EXPECT_FALSE(UiHitTest::TopControlAt(world(), nearEdge, kScreen));
  ok->object().SetActive(true);
  EXPECT_EQ(UiHitTest::TopButtonAt(world(), nearEdge, kScreen), ok);
  Button* corner = MakeButton("Corner", outer, {100, 100}, {400, 800});
  EXPECT_EQ(UiHitTest::TopButtonAt(world(), {940, 1760}, kScreen), corner);
  world().DestroyImmediate(&corner->object());
  EXPECT_FALSE(UiHitTest::TopControlAt(world(), {940, 1760}, kScreen));
}

TEST_F(UiTest, AControlThatIsNotInteractableSwallowsThePress) {
  auto* back = MakeCanvas("Game", "Default", 0);
  auto* front = MakeCanvas("GameOver", "Default", 5);
  Button* pause = MakeButton("Pause", &back->object(), {300, 300});
  Button* restart = MakeButton("Restart", &front->object(), {300, 300});
  int pauses = 0, restarts = 0;
  pause->onClick.Subscribe([&] { ++pauses; });
  restart->onClick.Subscribe([&] { ++restarts; });
  restart->interactable = false;

  EXPECT_EQ(UiHitTest::TopButtonAt(world(), {540, 960}, kScreen), nullptr);
  EXPECT_TRUE(UiHitTest::Press(world(), {540, 960}, kScreen));  // over UI: not a game touch
  EXPECT_EQ(pauses + restarts, 0);
  restart->interactable = true;
  EXPECT_TRUE(UiHitTest::Press(world(), {540, 960}, kScreen));
  EXPECT_EQ(restarts, 1);
  EXPECT_FALSE(UiHitTest::Press(world(), {10, 10}, kScreen));  // a game touch
}

TEST_F(UiTest, HitTestScalesScreenPixelsToTheCanvas) {
  auto* canvas = MakeCanvas("Canvas", "Default", 0);
  // Lower-right corner button, 200 x 100, anchored to the corner.
  auto* obj = Make("Corner", &canvas->object());
  auto* rt = obj->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = rt->pivot = {1, 0};
  rt->sizeDelta = {200, 100};
  auto* slider = obj->AddComponent<Slider>();
  slider->SetRange(0, 100);

  // Half-size screen: canvas pixel (980, 50) is screen pixel (490, 25).
  const auto hit = UiHitTest::TopControlAt(world(), {490, 25}, {540, 960});
  ASSERT_EQ(hit.control, slider);
  EXPECT_NEAR(hit.where.x, 0.5f, 1e-4f);
  // A wider screen makes the canvas wider; the corner follows the screen's edge.
  EXPECT_EQ(UiHitTest::TopControlAt(world(), {1430, 10}, {1440, 1920}).control, slider);
  EXPECT_FALSE(UiHitTest::TopControlAt(world(), {1070, 10}, {1440, 1920}));
  // A press on a slider sets the value from its place.
  UiHitTest::Press(world(), {490 - 25, 25}, {540, 960});  // canvas x 930: a quarter across
  EXPECT_NEAR(slider->value(), 25.0f, 1e-3f);
}

TEST_F(UiTest, UnknownSortingLayerDrawsAsDefaultAndSaysSo) {
  EXPECT_EQ(SortingLayers::Order("OnDisplay"), 0);
  EXPECT_TRUE(LogContains("SortingLayers::Register"));
  SortingLayers::Register("OnDisplay", 1);
  EXPECT_EQ(SortingLayers::Order("OnDisplay"), 1);
  SortingLayers::Register("Default", 4);  // refused: Default is the fixed origin
  EXPECT_EQ(SortingLayers::Order("Default"), 0);
}

}  // namespace
