#include <SDL.h>
#include <SDL_image.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "DesktopFixture.h"
#include "app/desktop/DesktopWindow.h"
#include "app/desktop/Screenshot.h"
#include "app/desktop/SpriteAtlas.h"
#include "app/desktop/TextCache.h"
#include "app/desktop/TextureCache.h"
#include "app/desktop/WorldRenderer.h"
#include "engine/LineRenderer.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

// Counts this program's allocations while a test asks it to (the warm draw must make none).
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace
void* operator new(std::size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

using engine::Color;
using engine::SceneObject;
using engine::SpriteRenderer;
using engine::Vec2;

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
bool Near(Rgb a, Rgb b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}
Rgb ToRgb(Color c) {
  return {static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f),
          static_cast<int>(c.b * 255 + 0.5f)};
}

constexpr Color kBackground = Color::Hex(0x102030);
constexpr Rgb kBg{0x10, 0x20, 0x30};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};

// A 180 x 320 view (a sixth of 1080 x 1920) through a camera of orthographic size 5: 32 pixels
// a world unit, the world's origin at view pixel (90, 160); world (x, y) is the pixel
// (90 + 32 x, 160 - 32 y).
class WorldRendererTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    Write("square.svg",
          R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
          R"(<rect width="16" height="16" fill="#ffffff"/></svg>)");
    // White on its left half only: shows which way it faces.
    Write("half.svg",
          R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="16" viewBox="0 0 32 16">)"
          R"(<rect width="16" height="16" fill="#ffffff"/></svg>)");
    // A red frame, 10 of 30 units wide, round a blue middle.
    Write("frame.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 30 30">)"
                       R"(<rect width="30" height="30" fill="#ff0000"/>)"
                       R"(<rect x="10" y="10" width="10" height="10" fill="#0000ff"/></svg>)");
    Write("manifest.json", R"({"sprites": {"square": {"file": "square.svg"},
                                            "half": {"file": "half.svg", "size": [2, 1]},
                                            "feet": {"file": "half.svg", "size": [2, 1],
                                                     "pivot": [0.25, 0]},
                                            "frame": {"file": "frame.svg", "size": [1.5, 1.5],
                                                      "slice": [10, 10, 10, 10]},
                                            "gone": "nothing_here.svg"}})");
    auto* cam = Make("Main Camera");
    cam->SetTag("MainCamera");
    camera = cam->AddComponent<engine::Camera>();
    camera->backgroundColor = kBackground;
  }
  void TearDown() override {
    textures.reset();
    texts.reset();
    window.Close();
    DesktopFixture::TearDown();
  }

  void Open(int w = 180, int h = 320, bool manifest = true) {
    desktop::DesktopWindow::Options o;
    o.width = w;
    o.height = h;
    o.hidden = true;
    ASSERT_TRUE(window.Open(o)) << window.error();
    atlas.Load(manifest ? dir() / "manifest.json" : dir() / "none" / "manifest.json");
    texts = std::make_unique<desktop::TextCache>();
    texts->Open(window.renderer());
    textures = std::make_unique<desktop::TextureCache>(atlas);
    textures->Open(window.renderer(), texts.get());
    renderer = std::make_unique<desktop::WorldRenderer>(*textures, *texts);
  }
  void Draw() { renderer->Draw(window.renderer(), world(), window.letterbox()); }
  Rgb Pixel(int x, int y) {
    Uint8 p[4] = {};
    const SDL_Rect r{x, y, 1, 1};
    SDL_RenderReadPixels(window.renderer(), &r, SDL_PIXELFORMAT_RGBA32, p, 4);
    return {p[0], p[1], p[2]};
  }
  SpriteRenderer* Sprite(const std::string& id, Vec2 at, Color color, Vec2 size = {1, 1},
                         SceneObject* parent = nullptr) {
    auto* obj = Make(id, parent);
    obj->SetPosition(at);
    auto* s = obj->AddComponent<SpriteRenderer>(id);
    s->color = color;
    s->size = size;
    return s;
  }
  engine::Canvas* MakeCanvas(const std::string& layer = "Default", int order = 0) {
    auto* c = Make("Canvas")->AddComponent<engine::Canvas>();
    c->sortingLayer = layer;
    c->sortingOrder = order;
    return c;
  }
  // A UI element of `size` canvas pixels at `offset` from the canvas centre.
  SceneObject* Element(SceneObject* parent, Vec2 size, Vec2 offset = {}) {
    auto* obj = Make("Element", parent);
    auto* rt = obj->AddComponent<engine::RectTransform>();
    rt->sizeDelta = size;
    rt->anchoredPosition = offset;
    return obj;
  }

  engine::Camera* camera = nullptr;
  desktop::DesktopWindow window;
  desktop::SpriteAtlas atlas;
  std::unique_ptr<desktop::TextCache> texts;
  std::unique_ptr<desktop::TextureCache> textures;
  std::unique_ptr<desktop::WorldRenderer> renderer;
};

TEST_F(WorldRendererTest, SpritesAreTintedByTheirColourAndAlpha) {
  Open();
  Sprite("square", {-1.5f, 2}, Color{1, 0, 0, 1});
  Sprite("square", {1.5f, 2}, Color{1, 1, 1, 0.5f});
  Sprite("square", {0, -2}, Color{1, 1, 1, 0});  // fully transparent: not drawn
  Draw();
  EXPECT_EQ(Pixel(42, 96), kRed);
  EXPECT_TRUE(Near(Pixel(138, 96), {(0x10 + 255) / 2, (0x20 + 255) / 2, (0x30 + 255) / 2}))
      << Pixel(138, 96);
  EXPECT_EQ(Pixel(90, 224), kBg);
  EXPECT_EQ(Pixel(5, 5), kBg);
  EXPECT_EQ(renderer->counts().sprites, 2);
}

TEST_F(WorldRendererTest, MirroringFollowsTheWorldScaleAndFlipX) {
  Open();
  struct Case {
    float parentScale, scale;
    bool flipX;
    bool whiteOnLeft;
  } cases[] = {
      {1, 1, false, true},   {1, -1, false, false}, {1, -1, true, true},
      {1, 1, true, false},   {-1, 1, false, false},  // a mirrored parent mirrors its child
      {-1, -1, false, true},                         // two negative scales cancel
  };
  // The sprite spans x 58..122, y 208..240 (2 x 1 units at (0, -2)).
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "parent " << c.parentScale << " scale " << c.scale << " flipX " << c.flipX);
    auto* parent = Make("Parent");
    parent->SetLocalScale({c.parentScale, 1});
    auto* s = Sprite("half", {0, -2}, Color::White(), {2, 1}, parent);
    s->object().SetLocalScale({c.scale, 1});
    s->flipX = c.flipX;
    Draw();
    EXPECT_EQ(Pixel(66, 224), c.whiteOnLeft ? kWhite : kBg);
    EXPECT_EQ(Pixel(114, 224), c.whiteOnLeft ? kBg : kWhite);
    world().DestroyImmediate(parent);
  }
}

TEST_F(WorldRendererTest, TheManifestsPivotSitsOnThePositionMirroredWithTheSprite) {
  Open();
  // "feet": 2 x 1 units (64 x 32 px), pivot a quarter across its bottom edge, white on its
  // left half. At (0, -2) (pixel 90, 224) it spans x 74..138 and y 192..224.
  for (float scale : {1.0f, -1.0f}) {
    SCOPED_TRACE(scale);
    auto* s = Sprite("feet", {0, -2}, Color::White(), {2, 1});
    s->object().SetLocalScale({scale, 1});
    Draw();
    EXPECT_EQ(Pixel(90, 230), kBg);  // nothing below the feet
    if (scale > 0) {
      EXPECT_EQ(Pixel(80, 208), kWhite);
      EXPECT_EQ(Pixel(130, 208), kBg);  // the transparent half
      EXPECT_EQ(Pixel(60, 208), kBg);   // left of the picture
    } else {  // mirrored about the position: x 42..106, white on the right
      EXPECT_EQ(Pixel(100, 208), kWhite);
      EXPECT_EQ(Pixel(50, 208), kBg);
      EXPECT_EQ(Pixel(120, 208), kBg);
    }
    world().DestroyImmediate(&s->object());
  }
}

TEST_F(WorldRendererTest, ANineSlicedPictureKeepsItsBordersWhenStretched) {
  Open();
  auto* canvas = MakeCanvas();
  // 1.5 units natural = 180 canvas px = 30 screen px, so its borders are 10 px; stretched to
  // 180 x 80 px (y 120..200), the borders stay 10 px and the blue middle fills the rest.
  auto* bar = Element(&canvas->object(), {1080, 480});
  auto* image = bar->AddComponent<engine::Image>("frame");
  Draw();
  EXPECT_EQ(Pixel(4, 160), kRed);
  EXPECT_EQ(Pixel(16, 160), kBlue);  // stretched whole, this would still be the red border
  EXPECT_EQ(Pixel(164, 160), kBlue);
  EXPECT_EQ(Pixel(176, 160), kRed);
  EXPECT_EQ(Pixel(90, 124), kRed);
  EXPECT_EQ(Pixel(90, 136), kBlue);
  // A share keeps the right border too: the bar shrinks whole.
  image->fillAmount = 0.5f;
  Draw();
  EXPECT_EQ(Pixel(86, 160), kRed);
  EXPECT_EQ(Pixel(76, 160), kBlue);
  EXPECT_EQ(Pixel(120, 160), kBg);
}

TEST_F(WorldRendererTest, AnObjectsScaleScalesItsRectangleAboutItsPivot) {
  Open();
  auto* canvas = MakeCanvas();
  auto* heart = Element(&canvas->object(), {60, 60});  // 10 x 10 px at the centre
  heart->AddComponent<engine::Image>("", Color{1, 0, 0, 1});
  auto* dot = Element(heart, {30, 30}, {30, 0});  // 5 x 5 px, 5 px right of the centre
  dot->AddComponent<engine::Image>("", Color{0, 0, 1, 1});
  Draw();
  EXPECT_EQ(Pixel(90 + 8, 160), kBg);
  EXPECT_EQ(Pixel(90 + 5, 160), kBlue);
  heart->SetLocalScale({2, 2});  // a pulse: 20 x 20 px, its child twice as far and as big
  Draw();
  EXPECT_EQ(Pixel(90 - 8, 160), kRed);
  EXPECT_EQ(Pixel(90 + 8, 160), kBlue);
  EXPECT_EQ(Pixel(90 + 12, 160), kBlue);
}

// The ground is a stack of boards whose height is no whole number of pixels: 0.29375 units is
// 9.4 px, so each board's picture is 9 px and the boards are 9.4 px apart. Drawn as they are
// on a tall screen, every few of them used to leave a row of background between them.
TEST_F(WorldRendererTest, BoardsStackedEdgeToEdgeLeaveNoSeamAtAnyOffset) {
  Open();
  constexpr float kBoard = 0.29375f;
  constexpr int kBoards = 12;
  std::vector<SceneObject*> boards;
  for (int i = 0; i < kBoards; ++i)
    boards.push_back(&Sprite("square", {0, 0}, Color{1, 1, 1, 1}, {1, kBoard})->object());
  for (const float offset : {0.0f, 0.013f, 0.1f, 0.171f, 0.25f}) {  // a scrolling floor
    for (int i = 0; i < kBoards; ++i)
      boards[static_cast<size_t>(i)]->SetPosition(
          {0, -1.5f + offset + kBoard * static_cast<float>(i)});
    Draw();
    // From inside the lowest board to inside the highest (view y grows downward).
    const int top = 160 - static_cast<int>(32 * (-1.5f + offset + kBoard * (kBoards - 1)));
    const int bottom = 160 - static_cast<int>(32 * (-1.5f + offset));
    for (int y = top; y <= bottom; ++y)
      ASSERT_EQ(Pixel(90, y), kWhite) << "a seam at view row " << y << ", offset " << offset;
  }
}

TEST_F(WorldRendererTest, DrawingOrderIsLayerThenSortingOrderThenHierarchy) {
  Open();
  engine::SortingLayers::Register("Front", 1);
  struct Case {
    const char* what;
    const char* redLayer;
    int redOrder;
    int blueOrder;
    bool blueIsRedsChild;
    bool redFirst;
    Rgb top;
  } cases[] = {
      {"a higher layer beats any order", "Front", -5, 100, false, true, kRed},
      {"then the higher order", "Default", 2, 1, false, false, kRed},
      {"then the later in the hierarchy", "Default", 0, 0, false, true, kBlue},
      {"a child after its parent", "Default", 0, 0, true, true, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpriteRenderer* red = nullptr;
    SpriteRenderer* blue = nullptr;
    if (c.redFirst) red = Sprite("square", {0, 0}, Color{1, 0, 0, 1});
    blue = Sprite("square", {0, 0}, Color{0, 0, 1, 1}, {1, 1},
                  c.blueIsRedsChild ? &red->object() : nullptr);
    if (!red) red = Sprite("square", {0, 0}, Color{1, 0, 0, 1});
    red->sortingLayer = c.redLayer;
    red->sortingOrder = c.redOrder;
    blue->sortingOrder = c.blueOrder;
    Draw();
    EXPECT_EQ(Pixel(90, 160), c.top);
    if (!c.blueIsRedsChild) world().DestroyImmediate(&blue->object());
    world().DestroyImmediate(&red->object());
  }
}

TEST_F(WorldRendererTest, TheUiDrawsAboveTheWorldAndCanvasesByLayer) {
  Open();
  engine::SortingLayers::Register("Front", 1);
  auto* s = Sprite("square", {0, 0}, Color{1, 0, 0, 1}, {2, 2});  // 64 px
  s->sortingLayer = "Front";
  s->sortingOrder = 1000;
  // Created first, on the higher layer: above the canvas made after it.
  auto* front = MakeCanvas("Front", 0);
  Element(&front->object(), {120, 120}, {0, 0})
      ->AddComponent<engine::Image>("", Color{0, 0, 1, 1});  // 20 x 20 px at the centre
  auto* back = MakeCanvas("Default", 5);
  Element(&back->object(), {240, 240})->AddComponent<engine::Image>("", Color{0, 1, 0, 1});
  Draw();
  EXPECT_EQ(Pixel(90, 160), kBlue);
  EXPECT_EQ(Pixel(90 + 15, 160), (Rgb{0, 255, 0}));  // the green square is 40 px wide
  EXPECT_EQ(Pixel(90 + 25, 160), kRed);              // the sprite shows around it
  front->SetEnabled(false);                          // a switched-off canvas draws nothing
  Draw();
  EXPECT_EQ(Pixel(90, 160), (Rgb{0, 255, 0}));
}

// The intro's cutscene fills the view opaquely over the whole menu: the first frame makes only
// the picture that shows, and the hidden ones are made one a frame while they stay hidden.
TEST_F(WorldRendererTest, AnOpaquePictureOverTheWholeViewHidesWhatIsUnderIt) {
  Open();
  Sprite("square", {0, 0}, Color{1, 0, 0, 1}, {2, 2});  // the world, under everything
  auto* menu = MakeCanvas("Default", 0);
  Element(&menu->object(), {300, 150}, {0, 500})->AddComponent<engine::Image>("half");
  Element(&menu->object(), {600, 600}, {0, -500})->AddComponent<engine::Image>("frame");
  auto* intro = MakeCanvas("Default", 1);
  auto* cover = Element(&intro->object(), {1080, 1920})
                    ->AddComponent<engine::Image>("square", Color{0, 0, 1, 1});
  Draw();
  EXPECT_EQ(Pixel(90, 160), kBlue);
  EXPECT_EQ(Pixel(75, 77), kBlue);
  EXPECT_EQ(textures->rasterCount(), 1);  // the cover's own
  EXPECT_EQ(renderer->counts().sprites, 0);
  Draw();
  EXPECT_EQ(textures->rasterCount(), 2);
  Draw();
  EXPECT_EQ(textures->rasterCount(), 3);
  Draw();
  EXPECT_EQ(textures->rasterCount(), 3);  // the menu is warm
  EXPECT_EQ(Pixel(90, 160), kBlue);

  // See-through covers hide nothing: neither half alpha nor a picture short of the edges.
  cover->color = Color{0, 0, 1, 0.5f};
  Draw();
  EXPECT_EQ(renderer->counts().sprites, 1);
  EXPECT_EQ(textures->rasterCount(), 4);  // the world's square, drawn for the first time
  EXPECT_TRUE(Near(Pixel(90, 160), {128, 0, 128}, 4)) << Pixel(90, 160);
  cover->color = Color{0, 0, 1, 1};
  cover->object().GetComponent<engine::RectTransform>()->sizeDelta = {1074, 1920};
  Draw();
  EXPECT_EQ(renderer->counts().sprites, 1);
  EXPECT_EQ(Pixel(0, 160), kBg);
  intro->SetEnabled(false);
  Draw();
  EXPECT_EQ(Pixel(90, 160), kRed);
  EXPECT_EQ(Pixel(75, 77), kWhite);       // the left half of "half", made while it was hidden
  EXPECT_EQ(textures->rasterCount(), 4);  // nothing new: all of it was warm
}

TEST_F(WorldRendererTest, ControlsShowTheirLook) {
  Open();
  auto* canvas = MakeCanvas();
  // ---- a button: its Image tinted by the look
  auto* b = Element(&canvas->object(), {240, 240}, {-300, 600});  // 40 x 40 px at (40, 60)
  b->AddComponent<engine::Image>();
  auto* button = b->AddComponent<engine::Button>();
  button->colors.pressedColor = {0, 0, 1, 1};
  button->colors.disabledColor = {1, 0, 0, 1};
  // ---- a toggle with no checkmark of its own
  auto* t = Element(&canvas->object(), {240, 240}, {300, 600});  // at (140, 60)
  t->AddComponent<engine::Image>("", Color{0, 0, 0, 1});
  auto* toggle = t->AddComponent<engine::Toggle>();
  // ---- a slider (180 x 40 px, y 180..220), its handle at the value
  auto* sl = Element(&canvas->object(), {1080, 240}, {0, -240});
  sl->AddComponent<engine::Image>("", Color{0, 0, 0, 1});
  auto* slider = sl->AddComponent<engine::Slider>();
  slider->SetRange(0, 100);
  slider->SetValue(25);
  auto* handle = Make("Handle", sl);
  auto* hrt = handle->AddComponent<engine::RectTransform>();
  hrt->anchorMin = hrt->anchorMax = {0, 0.5f};
  hrt->sizeDelta = {60, 60};  // 10 x 10 px
  handle->AddComponent<engine::Image>("", Color{1, 0, 1, 1});

  Draw();
  EXPECT_EQ(Pixel(40, 60), kWhite);
  EXPECT_EQ(Pixel(140, 60), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(20, 200), ToRgb(desktop::WorldRenderer::kDefaultFill));  // 11% of the bar
  EXPECT_EQ(Pixel(45, 200), (Rgb{255, 0, 255}));                           // handle at 25%
  EXPECT_EQ(Pixel(120, 200), (Rgb{0, 0, 0}));                              // past the value

  button->pressed = true;
  toggle->SetIsOn(true);
  slider->SetValue(75);
  Draw();
  EXPECT_EQ(Pixel(40, 60), kBlue);
  EXPECT_EQ(Pixel(140, 60), ToRgb(desktop::WorldRenderer::kDefaultCheck));
  EXPECT_EQ(Pixel(135, 200), (Rgb{255, 0, 255}));
  EXPECT_EQ(Pixel(120, 200), ToRgb(desktop::WorldRenderer::kDefaultFill));

  button->interactable = false;
  Draw();
  EXPECT_EQ(Pixel(40, 60), kRed);
}

TEST_F(WorldRendererTest, ALineRunsFromItsStartWidthAndColourToItsEnd) {
  Open();
  auto* l = Make("Trail")->AddComponent<engine::LineRenderer>();
  l->startWidth = 0.25f;  // 8 px
  l->endWidth = 1.0f;     // 32 px
  l->startColor = {1, 0, 0, 1};
  l->endColor = {0, 0, 1, 1};
  l->SetPositions({{-2, -3}, {0, -3}, {2, -3}});  // y 256
  Draw();
  auto column = [&](int x, bool wantRed) {
    int n = 0;
    for (int y = 220; y < 292; ++y) {
      const Rgb p = Pixel(x, y);
      if (!(p == kBg)) {
        ++n;
        EXPECT_TRUE(wantRed ? p.r > 200 && p.b < 60 : p.b > 200 && p.r < 60) << x << "," << y << p;
      }
    }
    return n;
  };
  EXPECT_NEAR(column(29, true), 8.6, 2.0);     // 5% along: 0.29 units
  EXPECT_NEAR(column(151, false), 31.4, 2.0);  // 95% along: 0.96 units
  EXPECT_EQ(renderer->counts().lines, 1);
}

TEST_F(WorldRendererTest, TheViewKeepsNineBySixteenWithBlackBars) {
  Open(320, 320);  // a 180 x 320 view at x 70
  EXPECT_EQ(engine::Camera::screenSize(), (Vec2{180, 320}));
  Sprite("square", {0, 0}, Color{1, 0, 0, 1});
  Draw();
  EXPECT_EQ(Pixel(10, 10), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(310, 300), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(75, 10), kBg);
  EXPECT_EQ(Pixel(160, 160), kRed);
}

TEST_F(WorldRendererTest, ATextIsRenderedOnlyWhenItsStringChanges) {
  Open();
  if (!texts->available()) GTEST_SKIP() << texts->error();
  auto* canvas = MakeCanvas();
  auto* obj = Element(&canvas->object(), {1000, 300});
  auto* text = obj->AddComponent<engine::Text>("SCORE 10");
  text->fontSize = 200;
  Draw();
  Draw();
  EXPECT_EQ(texts->renderCount(), 1u);
  int lit = 0;
  for (int x = 10; x < 170; ++x) lit += Pixel(x, 160).r > 200 ? 1 : 0;
  EXPECT_GT(lit, 5);                 // the letters are there
  text->color = {1, 0.5f, 0, 0.4f};  // a fade: tinted, not rendered again
  Draw();
  EXPECT_EQ(texts->renderCount(), 1u);
  text->text = "SCORE 20";
  Draw();
  Draw();
  EXPECT_EQ(texts->renderCount(), 2u);
}

TEST_F(WorldRendererTest, WithoutTheFontsTextsAreLeftOutWithAnErrorNamingThePackage) {
  ScopedEnv fonts("BEATSWEEP_FONT_DIR", dir().c_str());  // a folder without them
  Open();
  EXPECT_FALSE(texts->available());
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "apt-get install fonts-dejavu-core"));
  auto* canvas = MakeCanvas();
  Element(&canvas->object(), {1000, 300})->AddComponent<engine::Text>("SCORE 10");
  Sprite("ghost", {0, -2}, Color::White());  // its placeholder has no letter, and still draws
  Draw();
  EXPECT_EQ(renderer->counts().texts, 0);
  EXPECT_FALSE(Pixel(90, 224) == kBg);
}

TEST_F(WorldRendererTest, MissingPicturesDrawAPlaceholderAndWarnOncePerId) {
  for (bool manifest : {true, false}) {
    SCOPED_TRACE(manifest ? "an id the manifest lacks, and a missing file" : "no manifest");
    engine::Log::ClearCaptured();
    Open(180, 320, manifest);
    Sprite("ghost", {-1.5f, 2}, Color::White());
    Sprite("gone", {1.5f, 2}, Color::White());
    for (int i = 0; i < 3; ++i) Draw();
    EXPECT_FALSE(Pixel(42, 96) == kBg);
    EXPECT_FALSE(Pixel(138, 96) == kBg);
    EXPECT_EQ(LogCount("\"ghost\""), 1);
    EXPECT_EQ(LogCount("\"gone\""), 1);
    EXPECT_EQ(LogCount("manifest.json\"; every sprite draws"), manifest ? 0 : 1);
    textures.reset();
    texts.reset();
    window.Close();
    world().DestroyImmediate(world().Find("ghost"));
    world().DestroyImmediate(world().Find("gone"));
  }
}

TEST_F(WorldRendererTest, AWarmFrameAllocatesNothingAndMakesNoNewRasters) {
  Open();
  for (int i = 0; i < 20; ++i)
    Sprite(i % 2 ? "square" : "half", {-2.0f + 0.2f * static_cast<float>(i), 0}, Color::White())
        ->object()
        .SetLocalScale({i % 3 ? 1.0f : -1.0f, 1});
  Make("Trail")->AddComponent<engine::LineRenderer>()->SetPositions({{-2, -3}, {2, -3}});
  auto* canvas = MakeCanvas();
  Element(&canvas->object(), {1000, 300})->AddComponent<engine::Text>("COMBO x3");
  Element(&canvas->object(), {300, 300}, {0, 500})->AddComponent<engine::Image>("square");
  Draw();
  Draw();
  const int rasters = textures->rasterCount();
  g_allocations = 0;
  g_counting = true;
  for (int i = 0; i < 5; ++i) Draw();
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_EQ(textures->rasterCount(), rasters);
}

TEST_F(WorldRendererTest, AViewHalfAgainAsTallRasterisesAgainAtTheNewSize) {
  Open();
  Sprite("square", {-1.5f, 2}, Color{1, 0, 0, 1});
  Draw();
  const int before = textures->rasterCount();
  SDL_SetWindowSize(window.window(), 360, 640);
  window.RefreshLayout();
  Draw();
  EXPECT_GT(textures->rasterCount(), before);
  EXPECT_EQ(Pixel(84, 192), kRed);  // 64 px a unit now
  EXPECT_EQ(Pixel(84 - 30, 192), kRed);
  EXPECT_EQ(Pixel(84 - 34, 192), kBg);
}

TEST_F(WorldRendererTest, AScreenshotIsThePngOfTheFrameDrawn) {
  Open();
  Sprite("square", {-1.5f, 2}, Color{1, 0, 0, 1});
  Draw();
  const std::string path = (dir() / "shot.png").string();
  ASSERT_TRUE(desktop::Screenshot::Save(window.renderer(), path));
  SDL_Surface* png = IMG_Load(path.c_str());
  ASSERT_NE(png, nullptr) << IMG_GetError();
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
  EXPECT_EQ(rgba->w, 180);
  EXPECT_EQ(rgba->h, 320);
  const auto* px = static_cast<const Uint8*>(rgba->pixels) + 96 * rgba->pitch + 42 * 4;
  EXPECT_EQ((Rgb{px[0], px[1], px[2]}), kRed);
  EXPECT_EQ(px[3], 255);
  SDL_FreeSurface(rgba);
  SDL_FreeSurface(png);
  EXPECT_FALSE(desktop::Screenshot::Save(window.renderer(), (dir() / "no" / "x.png").string()));
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "cannot be written"));
}

}  // namespace

// A still frame is not drawn again, and every kind of change is: each case changes one thing
// the picture shows, and the pixel it shows at must follow at once.
TEST_F(WorldRendererTest, AStillFrameIsNotDrawnAgainAndEveryChangeIs) {
  Open();
  auto drawIfChanged = [&](bool always = false) {
    return renderer->DrawIfChanged(window.renderer(), world(), window.letterbox(), always);
  };
  auto* s = Sprite("square", {-1.5f, 2}, Color{1, 0, 0, 1});  // x 26..58, y 80..112
  auto* l = Make("Trail")->AddComponent<engine::LineRenderer>();
  l->startWidth = l->endWidth = 0.5f;
  l->startColor = l->endColor = {0, 0, 1, 1};
  l->SetPositions({{-2, -3}, {2, -3}});  // y 256
  auto* canvas = MakeCanvas();
  auto* panel = Element(&canvas->object(), {200, 200}, {0, 300});  // x 73..107, y 93..127
  auto* image = panel->AddComponent<engine::Image>("square");
  engine::Text* text = nullptr;
  if (texts->available()) {
    text = Element(&canvas->object(), {1000, 300}, {0, -300})->AddComponent<engine::Text>("A");
    text->fontSize = 200;
  }
  ASSERT_TRUE(drawIfChanged());
  EXPECT_EQ(Pixel(90, 110), kWhite);
  EXPECT_EQ(Pixel(42, 96), kRed);
  EXPECT_FALSE(drawIfChanged());
  EXPECT_FALSE(drawIfChanged());

  struct Case {
    const char* what;
    std::function<void()> change;
    int x, y;
    std::function<bool(Rgb)> shows;
  };
  const std::vector<Case> cases = {
      {"a sprite moves",
       [&] {
         s->object().SetPosition({1.5f, 2});
       },
       138, 96, [](Rgb p) { return p == kRed; }},
      {"a sprite fades",
       [&] {
         s->color = {1, 0, 0, 0.5f};
       },
       138, 96, [](Rgb p) { return p.r > 100 && p.r < 200; }},
      {"a sprite is hidden", [&] { s->object().SetActive(false); }, 138, 96,
       [](Rgb p) { return p == kBg; }},
      {"a line changes colour",
       [&] {
         l->startColor = l->endColor = {0, 1, 0, 1};
       },
       90, 256, [](Rgb p) { return p.g > 200 && p.b < 60; }},
      {"an image is tinted",
       [&] {
         image->color = {0, 0, 1, 1};
       },
       90, 110, [](Rgb p) { return p == kBlue; }},
      {"the background changes", [&] { camera->backgroundColor = Color::Hex(0x304050); }, 5, 5,
       [](Rgb p) {
         return p == Rgb{0x30, 0x40, 0x50};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_TRUE(drawIfChanged());
    EXPECT_TRUE(c.shows(Pixel(c.x, c.y))) << Pixel(c.x, c.y);
    EXPECT_FALSE(drawIfChanged());
  }
  if (text) {
    // A new string of the same size at the same place: only its texture differs.
    int before = 0, after = 0;
    for (int x = 10; x < 170; ++x) before += Pixel(x, 210).r > 200 ? 1 : 0;
    text->text = "W";
    EXPECT_TRUE(drawIfChanged());
    for (int x = 10; x < 170; ++x) after += Pixel(x, 210).r > 200 ? 1 : 0;
    EXPECT_NE(before, after);
    EXPECT_FALSE(drawIfChanged());
  }
  // Asked for (the window uncovered, a screenshot due): drawn though nothing changed; and a
  // skipped frame allocates nothing.
  EXPECT_TRUE(drawIfChanged(true));
  g_allocations = 0;
  g_counting = true;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(drawIfChanged());
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
}
