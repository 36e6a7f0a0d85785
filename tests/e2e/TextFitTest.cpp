// Every screen a player meets, at three window shapes, drawn by the real window code: no text's
// glyphs may leave the picture around it (a label past its button's edge) or cross another
// text in the same picture. The game is stepped on a fixed 60 fps clock, presses go through the
// UI router as a finger's would, and each screen is watched for a few frames (panels slide and
// pulse in). With BEATSWEEP_TEXTFIT_SHOTS naming a folder, each screen's picture and its report
// (texts and boxes included) are written there, to be looked at.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "app/desktop/DesktopApp.h"
#include "app/desktop/Screenshot.h"
#include "app/run/AppOptions.h"
#include "app/run/GameSession.h"
#include "app/run/ScreenshotReport.h"
#include "common/ProcessState.h"
#include "common/StaticInstance.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/SortingLayers.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiControl.h"
#include "game/judging/CleaningArea.h"
#include "game/scoring/Score.h"
#include "game/screens/LeaderboardPanel.h"
#include "game/screens/MenuScript.h"
#include "platform/Services.h"
#include "platform/ads/AdService.h"
#include "platform/links/LinkOpener.h"
#include "platform/settings/DataFolder.h"
#include "platform/settings/FileSettingsStore.h"

namespace fs = std::filesystem;

namespace {

struct Shape {
  const char* name;
  int width, height;
};

// A tall phone (9:19.5), a 9:16 phone and a 3:4 tablet, in window points.
const Shape kShapes[] = {
    {"tall_phone", 390, 844}, {"phone_9x16", 540, 960}, {"tablet_3x4", 768, 1024}};

class TextFitTest : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    ProcessState::ResetAll();
    engine::Log::BeginCapture();
    engine::SortingLayers::Reset();
    engine::Camera::ResetScreenSize();
    dir = fs::path(::testing::TempDir()) /
          ("beatsweep-textfit-" + std::string(GetParam().name) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    {  // a returning player with coins for one skin but not the other
      platform::FileSettingsStore store(platform::DataFolder::SettingsFile(dir / "data"));
      store.SetInt("TutorialDone", 1);
      store.SetInt("Currency", 250);
      ASSERT_TRUE(store.Flush());
    }
    if (const char* shots = std::getenv("BEATSWEEP_TEXTFIT_SHOTS"); shots && *shots)
      shotDir = fs::path(shots);
    AppOptions options;
    options.dataDir = (dir / "data").string();
    options.configDir = (dir / "config").string();
    options.mute = true;
    options.noIntro = true;
    options.seed = 3;
    session = std::make_unique<GameSession>(options);
    app = std::make_unique<desktop::DesktopApp>(session->world());
    desktop::DesktopApp::Options o;
    o.window.width = GetParam().width;
    o.window.height = GetParam().height;
    o.window.hidden = true;
    o.followPreferences = false;
    ASSERT_TRUE(app->Open(o)) << app->error();
    session->Start();
  }
  void TearDown() override {
    app.reset();
    session.reset();
    engine::Log::EndCapture();
    ProcessState::ResetAll();
    platform::Services::Reset();
    engine::SortingLayers::Reset();
    engine::Camera::ResetScreenSize();
    fs::remove_all(dir);
  }

  engine::World& world() { return session->world(); }

  // One frame as the window makes it, on a fixed clock.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      app->window().RefreshLayout();
      world().Frame(1.0 / 60.0);
      app->renderer().Draw(app->window().renderer(), world(), app->window().letterbox());
    }
  }
  bool WaitFor(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Frames(1);
    }
    return done();
  }
  bool Shown(const char* name) {
    const engine::SceneObject* o = world().Find(name);
    return o && o->activeInHierarchy();
  }

  // A finger's tap on the centre of an object's rectangle.
  void Tap(const char* name) {
    engine::SceneObject* obj = world().Find(name);
    ASSERT_TRUE(obj && obj->activeInHierarchy()) << name << " is not on screen";
    const std::optional<engine::Vec2> centre = engine::Canvas::ScreenCentreOf(*obj);
    ASSERT_TRUE(centre) << name;
    const engine::Vec2 at = *centre;
    app->router().PointerDown(0, at);
    Frames(2);
    app->router().PointerUp(0, at);
    Frames(2);
  }
  void Key(engine::Key key) {
    app->router().KeyPressed(key);
    Frames(2);
  }
  // A key as the window gets it: an SDL event through its queue and the window's own input,
  // in one frame of the window's loop (on the same fixed clock), then one more frame.
  void SdlKey(SDL_Keycode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = code;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    app->beforeFrame = [](double& dt) { dt = 1.0 / 60.0; };
    app->RunFrame();
    app->beforeFrame = nullptr;
    Frames(1);
  }

  static bool Inside(const SDL_FRect& in, const SDL_FRect& out) {
    constexpr float kSlack = 1.0f;  // rounding to whole pixels
    return in.x >= out.x - kSlack && in.y >= out.y - kSlack &&
           in.x + in.w <= out.x + out.w + kSlack && in.y + in.h <= out.y + out.h + kSlack;
  }
  static bool Overlap(const SDL_FRect& a, const SDL_FRect& b) {
    constexpr float kSlack = 1.0f;
    return a.x + kSlack < b.x + b.w && b.x + kSlack < a.x + a.w && a.y + kSlack < b.y + b.h &&
           b.y + kSlack < a.y + a.h;
  }
  static std::string Box(const SDL_FRect& r) {
    std::ostringstream s;
    s << "[" << std::lround(r.x) << ", " << std::lround(r.y) << ", " << std::lround(r.w) << ", "
      << std::lround(r.h) << "]";
    return s.str();
  }

  // The window-pixel box of a UI object's rectangle (as the texts' boxes are given).
  SDL_FRect WindowBox(const char* name) {
    engine::SceneObject* obj = world().Find(name);
    const auto* rect = obj ? obj->GetComponent<engine::RectTransform>() : nullptr;
    const engine::Canvas* canvas = obj ? engine::Canvas::Of(*obj) : nullptr;
    if (!rect || !canvas) {
      ADD_FAILURE() << name << " is not on screen";
      return {};
    }
    const engine::Vec2 screen = engine::Camera::screenSize();
    const engine::Rect r = rect->CanvasRect(canvas->CanvasSize(screen));
    const engine::Vec2 low = canvas->CanvasToScreen({r.x, r.y}, screen);
    const engine::Vec2 high = canvas->CanvasToScreen({r.x + r.width, r.y + r.height}, screen);
    const auto& view = app->window().letterbox().view();
    return {static_cast<float>(view.x) + low.x,
            static_cast<float>(view.y) + static_cast<float>(view.height) - high.y, high.x - low.x,
            high.y - low.y};
  }

  // Watches `frames` frames of a screen; every text that leaves its picture or crosses a
  // sibling is one failure (once per screen).
  void Check(const std::string& screen, int frames = 24) {
    std::set<std::string> faults;
    for (int f = 0; f < frames; ++f) {
      Frames(1);
      const auto& placed = app->renderer().placedTexts();
      for (size_t i = 0; i < placed.size(); ++i) {
        const auto& t = placed[i];
        if (t.parentObject && !Inside(t.box, t.parent))
          faults.insert("\"" + t.text->text + "\" " + Box(t.box) + " leaves its picture \"" +
                        t.parentObject->name() + "\" " + Box(t.parent));
        for (size_t j = i + 1; j < placed.size(); ++j) {
          const auto& u = placed[j];
          // A text drawn twice a few pixels apart is a drop shadow, not two texts.
          const bool shadow = u.text->text == t.text->text && std::fabs(u.box.x - t.box.x) < 8.0f &&
                              std::fabs(u.box.y - t.box.y) < 8.0f;
          if (u.parentObject == t.parentObject && !shadow && Overlap(t.box, u.box))
            faults.insert("\"" + t.text->text + "\" " + Box(t.box) + " crosses \"" + u.text->text +
                          "\" " + Box(u.box));
        }
      }
    }
    ++screens;
    for (const std::string& fault : faults)
      ADD_FAILURE() << GetParam().name << ", " << screen << ": " << fault;
    if (!shotDir.empty()) {
      fs::create_directories(shotDir);
      const std::string png =
          (shotDir / (std::string(GetParam().name) + "_" + screen + ".png")).string();
      if (desktop::Screenshot::Save(app->window().renderer(), png))
        WriteScreenshotReport(world(), png, &app->ShownTexts());
    }
  }

  fs::path dir, shotDir;
  std::unique_ptr<GameSession> session;
  std::unique_ptr<desktop::DesktopApp> app;
  int screens = 0;
};

TEST_P(TextFitTest, EveryScreenKeepsItsTextsInsideTheirPictures) {
  ASSERT_TRUE(WaitFor([&] { return Shown("StartButton"); }, 600));
  Frames(90);  // the menu's buttons settle
  Check("menu");
  {  // a desktop where no browser opens: the note says where the page is
    struct NoBrowser : platform::LinkOpener {
      bool Open(std::string_view) override { return false; }
    } none;
    MenuScript::linkOpener = &none;
    Tap("SocialButton");
    MenuScript::linkOpener = nullptr;
    Check("menu_social_note");
  }

  Tap("ShopButton");
  ASSERT_TRUE(WaitFor([&] { return Shown("ShopBackButton"); }, 120));
  Frames(30);
  Check("shop");
  Tap("Skin beach");
  if (Shown("ConfirmWindow")) {
    Check("shop_dialogue");
    Tap("ConfirmButton");  // bought: its moment
    EXPECT_TRUE(Shown("ShopCelebration")) << "a purchase with no celebration";
    Check("shop_purchase", 12);
  } else {
    ADD_FAILURE() << "a locked skin's press opened no dialogue";
  }
  Tap("Skin space");  // 300 coins: more than the wallet holds
  if (Shown("ConfirmWindow")) {
    Check("shop_not_enough");
    Tap("CancelButton");
  } else {
    ADD_FAILURE() << "a skin the wallet cannot pay was not answered";
  }
  Tap("ShopBackButton");
  Frames(40);

  Tap("FreeCoinsButton");
  ASSERT_TRUE(WaitFor([&] { return Shown("WatchButton"); }, 120));
  Frames(30);
  Check("free_coins");
  Tap("WatchButton");
  ASSERT_TRUE(WaitFor([&] { return Shown("HouseAdClose"); }, 300)) << "no video";
  Frames(60);
  Check("video");
  Tap("HouseAdClose");
  if (Shown("HouseAdConfirm")) {
    Check("video_confirm");
    Tap("HouseAdGiveUp");
  }
  ASSERT_TRUE(WaitFor([&] { return !Shown("HouseAd"); }, 300));
  Frames(30);
  if (Shown("AdBackButton")) Tap("AdBackButton");
  Frames(40);

  Tap("OptionsButton");
  ASSERT_TRUE(WaitFor([&] { return Shown("OptionsList"); }, 120));
  Frames(20);
  Check("options");
  Tap("OptionsCalibrateRow");
  ASSERT_TRUE(WaitFor([&] { return Shown("OptionsCalibration"); }, 60));
  Check("calibration");
  for (int i = 0; i < 6; ++i) {  // a few taps, so the result line shows
    Tap("CalibrationPad");
    Frames(20);
  }
  Check("calibration_result");
  Key(engine::Key::Escape);
  Key(engine::Key::Escape);
  ASSERT_TRUE(WaitFor([&] { return !Shown("OptionsList"); }, 60)) << "Escape left the options open";
  Frames(20);

  Tap("LeaderboardButton");
  ASSERT_TRUE(WaitFor([&] { return Shown("LeaderboardCloseButton"); }, 120));
  Frames(40);
  Check("leaderboard");
  Tap("LeaderboardCloseButton");
  Frames(40);

  Tap("StartButton");
  ASSERT_TRUE(WaitFor([&] { return world().sceneName() == "SampleScene"; }, 600));
  // The game scene's first drawn frame shows nothing stale: no count-in digit.
  for (const auto& t : app->renderer().placedTexts())
    EXPECT_NE(t.text->text, "3") << "a count-in digit on the first frame";
  // The pause button shows once the run is under way (it hides during the opening seconds).
  Frames(60);
  ASSERT_TRUE(WaitFor([&] { return Shown("PauseButton"); }, 60 * 20));
  Frames(30);
  Check("play");
  Key(engine::Key::P);
  ASSERT_TRUE(WaitFor([&] { return Shown("PauseMenu"); }, 60));
  Frames(20);
  Check("pause");
  Tap("PauseRestartButton");  // asks before the run is lost
  ASSERT_TRUE(Shown("PauseMenu")) << "RESTART left at once";
  Check("pause_restart_question");
  Tap("ResumeButton");
  ASSERT_TRUE(WaitFor([&] { return Shown("CountIn"); }, 60));
  Check("count_in", 10);
  // A clean on the way (K, the tap key, while a trash is in the zone), so that the run ends on
  // a new best and the game over shows its notice; then nobody plays, and the misses drain the
  // life bar to the continue offer.
  ASSERT_TRUE(WaitFor(
      [&] {
        const Score* score = static_instance::Get(Score::score);
        if (score && score->GetCurrentScore() > 0) return true;
        CleaningArea* zone = static_instance::Get(CleaningArea::current);
        if (zone && world().time().timeScale > 0.0f &&
            !zone->GetObjectsForInput(InputType::TAP).empty())
          app->router().KeyPressed(engine::Key::K);
        return false;
      },
      60 * 90))
      << "no trash cleaned";
  ASSERT_TRUE(WaitFor([&] { return Shown("ContinuePanel"); }, 60 * 120)) << "no offer";
  Frames(30);
  Check("offer");
  Tap("NoThanksButton");
  ASSERT_TRUE(WaitFor([&] { return Shown("GameOverPanel"); }, 60 * 10)) << "no game over";
  Frames(120);
  Check("game_over");
  // The new best's notice shows, inside the panel (as every text is inside its picture) and
  // clear of the polaroid.
  const engine::SceneObject* notice = world().Find("NewHighscoreText");
  ASSERT_TRUE(notice && notice->activeInHierarchy()) << "no NEW HIGHSCORE! for a new best";
  const SDL_FRect polaroid = WindowBox("CleanLevel");
  bool drawn = false;
  for (const auto& t : app->renderer().placedTexts()) {
    if (&t.text->object() != notice) continue;
    drawn = true;
    EXPECT_FALSE(Overlap(t.box, polaroid))
        << "\"NEW HIGHSCORE!\" " << Box(t.box) << " over the polaroid " << Box(polaroid);
  }
  EXPECT_TRUE(drawn) << "the notice is not drawn";
  EXPECT_EQ(screens, 19);
}

INSTANTIATE_TEST_SUITE_P(Shapes, TextFitTest, ::testing::ValuesIn(kShapes),
                         [](const auto& shape) { return std::string(shape.param.name); });

// Escape and a phone's back button, as the window gets them from SDL, close whichever panel is
// in front, the top one first, and on the bare menu do nothing.
class MenuBackKeyTest : public TextFitTest {
 protected:
  bool OnDisplay(const char* canvasObject) {
    const engine::SceneObject* o = world().Find(canvasObject);
    const auto* canvas = o ? o->GetComponent<engine::Canvas>() : nullptr;
    return canvas && canvas->sortingLayer == "OnDisplay";
  }
  void ClosesEachPanel(SDL_Keycode back);
};

TEST_P(MenuBackKeyTest, EscapeAndBackCloseThePanelInFront) {
  ASSERT_TRUE(WaitFor([&] { return Shown("StartButton"); }, 600));
  Frames(60);
  for (const SDL_Keycode back : {SDLK_ESCAPE, SDLK_AC_BACK}) {
    SCOPED_TRACE(SDL_GetKeyName(back));
    ClosesEachPanel(back);
  }
}

void MenuBackKeyTest::ClosesEachPanel(SDL_Keycode back) {
  struct Case {
    const char* open;   // the button that opens it
    const char* shown;  // what shows while it is open
    std::function<bool()> isOpen;
  } cases[] = {
      {"ShopButton", "ShopBackButton", [&] { return OnDisplay("Shop"); }},
      {"FreeCoinsButton", "WatchButton", [&] { return OnDisplay("AdMenu"); }},
      {"LeaderboardButton", "LeaderboardCloseButton",
       [&] {
         const engine::SceneObject* o = world().Find("Leaderboard");
         const auto* board = o ? o->GetComponent<LeaderboardPanel>() : nullptr;
         return board && board->isOpen();
       }},
      {"OptionsButton", "OptionsList", [&] { return Shown("OptionsList"); }},
  };
  for (const Case& c : cases) {
    Tap(c.open);
    ASSERT_TRUE(WaitFor([&] { return Shown(c.shown) && c.isOpen(); }, 120)) << c.open;
    Frames(30);
    SdlKey(back);
    EXPECT_TRUE(WaitFor([&] { return !c.isOpen(); }, 60)) << "left open: " << c.open;
    EXPECT_TRUE(OnDisplay("MainMenu")) << c.open;
    Frames(40);
  }
  // The shop's confirmation first, then the shop.
  Tap("ShopButton");
  ASSERT_TRUE(WaitFor([&] { return Shown("ShopBackButton"); }, 120));
  Frames(30);
  Tap("Skin beach");
  ASSERT_TRUE(Shown("ConfirmWindow"));
  SdlKey(back);
  EXPECT_FALSE(Shown("ConfirmWindow"));
  EXPECT_TRUE(OnDisplay("Shop"));
  SdlKey(back);
  EXPECT_FALSE(OnDisplay("Shop"));
  // The bare menu stays.
  Frames(40);
  SdlKey(back);
  EXPECT_TRUE(OnDisplay("MainMenu"));
  EXPECT_TRUE(Shown("StartButton"));
}

// In a run, the back button pauses and resumes, is "no thanks" on the continue offer, and
// leaves the game over for the menu once its buttons take presses (before that it does
// nothing, as they do).
TEST_P(MenuBackKeyTest, BackPausesResumesDeclinesTheOfferAndLeavesTheGameOver) {
  ASSERT_TRUE(WaitFor([&] { return Shown("StartButton"); }, 600));
  Frames(60);
  Tap("StartButton");
  ASSERT_TRUE(WaitFor([&] { return world().sceneName() == "SampleScene"; }, 600));
  // The pause button shows once the run is under way (it hides during the opening seconds).
  Frames(60);
  ASSERT_TRUE(WaitFor([&] { return Shown("PauseButton"); }, 60 * 20));
  SdlKey(SDLK_AC_BACK);
  EXPECT_TRUE(Shown("PauseMenu")) << "back did not pause";
  SdlKey(SDLK_AC_BACK);
  EXPECT_FALSE(Shown("PauseMenu"));
  EXPECT_TRUE(WaitFor([&] { return Shown("CountIn"); }, 60)) << "back did not resume";
  // Nobody plays: the misses drain the life bar to the offer.
  ASSERT_TRUE(WaitFor([&] { return Shown("ContinuePanel"); }, 60 * 120)) << "no offer";
  Frames(30);
  SdlKey(SDLK_AC_BACK);
  EXPECT_FALSE(Shown("ContinuePanel"));
  ASSERT_TRUE(Shown("GameOverPanel")) << "back on the offer was not \"no thanks\"";
  SdlKey(SDLK_AC_BACK);
  EXPECT_EQ(world().sceneName(), "SampleScene") << "left before the buttons take presses";
  Frames(100);  // past the buttons' 1.5 s
  SdlKey(SDLK_AC_BACK);
  EXPECT_TRUE(WaitFor([&] { return world().sceneName() == "MainMenuScene"; }, 60));
}

INSTANTIATE_TEST_SUITE_P(Phone, MenuBackKeyTest, ::testing::Values(kShapes[1]),
                         [](const auto& shape) { return std::string(shape.param.name); });

}  // namespace
