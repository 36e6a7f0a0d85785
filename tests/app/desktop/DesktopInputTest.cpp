/*
 * Feeds hand-made SDL events through SDL's queue into DesktopInput and checks what the game gets:
 * touches, key presses, button clicks and quit requests. Send pushes events, polls the queue empty
 * and passes each to Handle with the window's current letterbox; Frame then runs one world frame
 * and lists its touches as text. Tests that use these call Open first, since it creates the
 * window, the router and the input they share. SDL counts y down from the top, while the game's
 * touches count it up from the bottom, so expected heights are flipped. The letterbox arithmetic
 * is also tested alone, without a window.
 */
#include <SDL.h>

#include <string>
#include <vector>

#include "DesktopFixture.h"
#include "app/desktop/DesktopInput.h"
#include "app/desktop/DesktopWindow.h"
#include "app/desktop/Letterbox.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiInputRouter.h"
#include "platform/preferences/KeyBindings.h"

using desktop::DesktopInput;
using desktop::Letterbox;
using engine::Key;
using engine::TouchPhase;
using engine::Vec2;

namespace {

// Must differ from SDL_MOUSE_TOUCHID, which marks a finger that is really a copy of the mouse.
constexpr SDL_TouchID kScreen = 7;  // a touch screen's id

// Positions are fractions of the window, not pixels: on the default 540 x 960 window (0.25, 0.25)
// is 135 across and 240 down, which the game sees as 135,720.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID touch = kScreen) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = touch;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}
// SDL_Event is a union, so the type decides which member may be filled: motion for a move, button
// for a press or release. A `which` of SDL_TOUCH_MOUSEID marks the event as a copy of a touch.
SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}
SDL_Event KeyDown(SDL_Keycode key, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}
// Suits window events that carry no data of their own, such as a close or a lost focus; the other
// fields stay zero.
SDL_Event Window(Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  return e;
}

// A hidden window on the dummy driver; events go through SDL's real queue.
class DesktopInputTest : public DesktopFixture {
 protected:
  // The default size has the view's own 9:16 shape, so there are no bars and a window point
  // differs from a screen pixel only in the direction of y.
  void Open(int w = 540, int h = 960) {
    desktop::DesktopWindow::Options o;
    o.width = w;
    o.height = h;
    o.hidden = true;
    ASSERT_TRUE(window.Open(o)) << window.error();
    router = std::make_unique<engine::UiInputRouter>(world());
    input = std::make_unique<DesktopInput>(world(), *router);
    // Left in the queue, these would be handled by the test's first Send along with its own
    // events.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the window's own start-up events
  }
  // Taken down in reverse order of use: the input was given the router and the world, and the
  // router the world, which the base class destroys last.
  void TearDown() override {
    input.reset();
    router.reset();
    window.Close();
    DesktopFixture::TearDown();
  }

  // Pushes the events, handles everything queued and returns the actions asked for.
  std::vector<DesktopInput::Action> Send(std::initializer_list<SDL_Event> events) {
    for (SDL_Event e : events) SDL_PushEvent(&e);
    std::vector<DesktopInput::Action> actions;
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (auto a = input->Handle(e, window.letterbox()); a != DesktopInput::Action::None)
        actions.push_back(a);
    return actions;
  }
  // The next frame's touches as "finger:phase@x,y".
  std::vector<std::string> Frame() {
    // Events reach the game's touches when a frame runs, so each call moves the world on: a touch
    // listed as ended is gone from the next call's list.
    Step();
    std::vector<std::string> out;
    // Indexed by the phase's number, so the order here must follow the enumerators of TouchPhase.
    static const char* kPhase[] = {"began", "moved", "stationary", "ended", "cancelled"};
    for (int i = 0; i < world().input().touchCount(); ++i) {
      const auto& t = world().input().GetTouch(i);
      out.push_back(std::to_string(t.fingerId) + ":" + kPhase[static_cast<int>(t.phase)] + "@" +
                    std::to_string(static_cast<int>(t.position.x)) + "," +
                    std::to_string(static_cast<int>(t.position.y)));
    }
    return out;
  }
  using Seen = std::vector<std::string>;

  desktop::DesktopWindow window;
  std::unique_ptr<engine::UiInputRouter> router;
  std::unique_ptr<DesktopInput> input;
};

TEST_F(DesktopInputTest, TouchFingersTakeTheLowestFreeIndexAndKeepItUntilTheyLift) {
  Open();
  // SDL's finger ids are arbitrary numbers; y is a fraction from the top of the window.
  Send({Finger(SDL_FINGERDOWN, 1001, 0.5f, 0.5f), Finger(SDL_FINGERDOWN, 2002, 0.25f, 0.25f),
        Finger(SDL_FINGERDOWN, 3003, 0.75f, 1.0f)});
  EXPECT_EQ(Frame(), (Seen{"0:began@270,480", "1:began@135,720", "2:began@405,0"}));

  // The lifted finger still shows for one frame as ended. Its index 1 is then free, and finger
  // 4004 takes it below although 2 is still held.
  Send({Finger(SDL_FINGERUP, 2002, 0.25f, 0.25f)});
  EXPECT_EQ(Frame(), (Seen{"0:stationary@270,480", "1:ended@135,720", "2:stationary@405,0"}));

  Send({Finger(SDL_FINGERDOWN, 4004, 0.1f, 0.9f), Finger(SDL_FINGERMOTION, 3003, 0.75f, 0.5f)});
  EXPECT_EQ(Frame(), (Seen{"0:stationary@270,480", "1:began@54,96", "2:moved@405,480"}));
  EXPECT_EQ(input->FingerIndexOf(kScreen, 4004), 1);
  EXPECT_EQ(input->FingerIndexOf(kScreen, 2002), -1);
}

TEST_F(DesktopInputTest, APressThePlatformReportsAsMouseAndAsTouchCountsOnce) {
  Open();
  struct Case {
    const char* what;
    std::vector<SDL_Event> down, up;
  } cases[] = {
      // A touch screen: the finger, and a mouse copy from SDL_TOUCH_MOUSEID.
      {"touch with its mouse copy",
       {Finger(SDL_FINGERDOWN, 55, 0.5f, 0.5f),
        Mouse(SDL_MOUSEBUTTONDOWN, 270, 480, SDL_TOUCH_MOUSEID)},
       {Mouse(SDL_MOUSEBUTTONUP, 270, 480, SDL_TOUCH_MOUSEID),
        Finger(SDL_FINGERUP, 55, 0.5f, 0.5f)}},
      // A click with SDL_MOUSE_TOUCH_EVENTS=1: the mouse, and a finger of SDL_MOUSE_TOUCHID.
      {"click with its touch copy",
       {Mouse(SDL_MOUSEBUTTONDOWN, 270, 480),
        Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID)},
       {Finger(SDL_FINGERUP, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID),
        Mouse(SDL_MOUSEBUTTONUP, 270, 480)}},
  };
  // The copy comes second on the press and first on the release, so neither may start a second
  // touch or end the first one twice. The last, empty frame shows that no touch is left over from
  // the copy.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (SDL_Event e : c.down) Send({e});
    EXPECT_EQ(Frame(), (Seen{"0:began@270,480"}));
    for (SDL_Event e : c.up) Send({e});
    EXPECT_EQ(Frame(), (Seen{"0:ended@270,480"}));
    EXPECT_EQ(Frame(), (Seen{}));
  }
}

TEST_F(DesktopInputTest, TheMouseIsFingerZeroAndDragsOffTheViewPinnedToItsEdge) {
  Open(1280, 720);  // a 405 x 720 view at x 437
  EXPECT_EQ(engine::Camera::screenSize(), (Vec2{405, 720}));
  Send({Mouse(SDL_MOUSEBUTTONDOWN, 100, 100)});  // on the left bar: not a press
  EXPECT_EQ(Frame(), (Seen{}));
  Send({Mouse(SDL_MOUSEBUTTONUP, 100, 100)});
  Send({Mouse(SDL_MOUSEBUTTONDOWN, 640, 360)});
  EXPECT_EQ(Frame(), (Seen{"0:began@203,360"}));
  // 1200 is 763 points right of the view's left edge at 437, so x is held at the view's width,
  // 405; y is 720 - 700 = 20. The release out there must still end the touch.
  Send({Mouse(SDL_MOUSEMOTION, 1200, 700)});  // onto the right bar
  EXPECT_EQ(Frame(), (Seen{"0:moved@405,20"}));
  Send({Mouse(SDL_MOUSEBUTTONUP, 1200, 700)});
  EXPECT_EQ(Frame(), (Seen{"0:ended@405,20"}));
}

// Needs no window: Update takes the sizes directly. At 1280 x 720 the view is 405 wide and starts
// at 437, so x 842 is its right edge. At two pixels a point, (270, 480) becomes 540 across and
// (960 - 480) * 2 = 960 up.
TEST_F(DesktopInputTest, LetterboxMapsWindowPointsToTheGamesScreen) {
  struct Case {
    int ww, wh, ow, oh;  // window points, output pixels
    Vec2 point;
    bool inView;
    Vec2 screen;
  } cases[] = {
      {1280, 720, 1280, 720, {437, 0}, true, {0, 720}},    // top left of the view
      {1280, 720, 1280, 720, {842, 720}, true, {405, 0}},  // bottom right
      {1280, 720, 1280, 720, {436, 10}, false, {}},        // on the left bar
      {540, 1200, 540, 1200, {0, 120}, true, {0, 960}},    // bars above and below
      {540, 1200, 540, 1200, {270, 60}, false, {}},
      {540, 960, 1080, 1920, {270, 480}, true, {540, 960}},  // high-DPI: 2 pixels a point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.ww << "x" << c.wh << " at " << c.point.x << "," << c.point.y);
    Letterbox box;
    box.Update(c.ww, c.wh, c.ow, c.oh);
    // No expected position is negative, so a result that was never written cannot pass as a right
    // one.
    Vec2 s{-1, -1};
    EXPECT_EQ(box.WindowToScreen(c.point, s), c.inView);
    if (c.inView) {
      EXPECT_EQ(s, c.screen);
    }
  }
  Letterbox box;
  box.Update(1280, 720, 1280, 720);
  EXPECT_EQ(box.view().x, 437);
  EXPECT_EQ(box.view().width, 405);
  box.Update(0, 0, 0, 0);  // minimised
  EXPECT_GE(box.view().width, 1);
}

TEST_F(DesktopInputTest, KeysArePressesOnceAndF11AsksForFullscreen) {
  Open();
  const auto actions =
      Send({KeyDown(SDLK_w), KeyDown(SDLK_a), KeyDown(SDLK_s), KeyDown(SDLK_d), KeyDown(SDLK_k),
            KeyDown(SDLK_p), KeyDown(SDLK_ESCAPE), KeyDown(SDLK_SPACE), KeyDown(SDLK_KP_ENTER),
            KeyDown(SDLK_F11), KeyDown(SDLK_q)});
  // F11 both asks for an action and reaches the game as a key; Q asks for nothing.
  EXPECT_EQ(actions, (std::vector<DesktopInput::Action>{DesktopInput::Action::ToggleFullscreen}));
  Step();
  for (Key k : {Key::W, Key::A, Key::S, Key::D, Key::K, Key::P, Key::Escape, Key::Space, Key::Enter,
                Key::F11})
    EXPECT_TRUE(world().input().GetKeyDown(k)) << static_cast<int>(k);
  Send({KeyDown(SDLK_AC_BACK)});  // a phone's back button is Escape
  Step();
  EXPECT_TRUE(world().input().GetKeyDown(Key::Escape));
  // No key-up was ever sent, so it is the repeat flag alone that marks W as still held.
  Send({KeyDown(SDLK_w, /*repeat=*/true), KeyDown(SDLK_RETURN)});
  Step();
  EXPECT_FALSE(world().input().GetKeyDown(Key::W));  // held down, not pressed again
  EXPECT_TRUE(world().input().GetKeyDown(Key::Enter));
}

TEST_F(DesktopInputTest, EveryKeyOfTheTableIsAnSdlKeyAndAPressSendsWhatItsRowSays) {
  Open();
  for (const platform::KeyBindings::KeyRow& row : platform::KeyBindings::Keys()) {
    const SDL_Keycode code = SDL_GetKeyFromName(row.name);
    ASSERT_NE(code, SDLK_UNKNOWN) << row.name << " is not SDL's name of a key";
    // The round trip demands SDL's exact spelling, as the lookup by name would also accept another
    // case.
    EXPECT_STREQ(SDL_GetKeyName(code), row.name);
    Send({KeyDown(code)});
    Step();
    if (row.sends != Key::Count) {
      EXPECT_TRUE(world().input().GetKeyDown(row.sends)) << row.name;
    }
    // A key can be the first choice for one gesture and the second for another, and one press must
    // then send both.
    for (int8_t g : {row.defaultOf, row.secondOf}) {
      if (g == platform::KeyBindings::kNoGesture) continue;
      const Key gesture = platform::KeyBindings::GameKey(platform::KeyBindings::At(g));
      EXPECT_TRUE(world().input().GetKeyDown(gesture)) << row.name;
    }
  }
}

TEST_F(DesktopInputTest, LosingFocusCancelsEveryFinger) {
  Open();
  Send({Finger(SDL_FINGERDOWN, 9, 0.5f, 0.5f), Mouse(SDL_MOUSEBUTTONDOWN, 100, 100)});
  // The finger came first and holds 0, so the mouse gets 1 here: it has no fixed index.
  EXPECT_EQ(Frame(), (Seen{"0:began@270,480", "1:began@100,860"}));
  Send({Window(SDL_WINDOWEVENT_FOCUS_LOST)});
  EXPECT_EQ(Frame(), (Seen{"0:cancelled@270,480", "1:cancelled@100,860"}));
  // The lifts that come after the focus returns are stale; a new touch starts from 0 again.
  Send({Finger(SDL_FINGERUP, 9, 0.5f, 0.5f), Mouse(SDL_MOUSEBUTTONUP, 100, 100),
        Finger(SDL_FINGERDOWN, 10, 0.5f, 0.5f)});
  EXPECT_EQ(Frame(), (Seen{"0:began@270,480"}));
}

TEST_F(DesktopInputTest, ClosingTheWindowQuitsTheWorld) {
  Open();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // Each event gets a world of its own, since a quit request left by the first would let the
  // second pass unearned.
  for (SDL_Event sent : {Window(SDL_WINDOWEVENT_CLOSE), quit}) {
    SCOPED_TRACE(sent.type);
    engine::World w;
    engine::UiInputRouter r(w);
    DesktopInput in(w, r);
    SDL_PushEvent(&sent);
    std::vector<DesktopInput::Action> actions;
    SDL_Event e;
    while (SDL_PollEvent(&e)) actions.push_back(in.Handle(e, window.letterbox()));
    EXPECT_EQ(actions, (std::vector<DesktopInput::Action>{DesktopInput::Action::Quit}));
    EXPECT_TRUE(w.quitRequested());
  }
}

TEST_F(DesktopInputTest, AClickOnAButtonClicksItAndIsNoGameTouch) {
  Open();
  auto* canvas = Make("Canvas")->AddComponent<engine::Canvas>();
  auto* obj = Make("Play", &canvas->object());
  obj->AddComponent<engine::RectTransform>()->sizeDelta = {200, 80};  // 100 x 40 on 540 x 960
  obj->AddComponent<engine::Image>();
  auto* button = obj->AddComponent<engine::Button>();
  int clicks = 0;
  button->onClick.Subscribe([&] { ++clicks; });
  Send({Mouse(SDL_MOUSEMOTION, 270, 480)});
  EXPECT_TRUE(button->highlighted);
  Send({Mouse(SDL_MOUSEBUTTONDOWN, 270, 480)});
  EXPECT_TRUE(button->pressed);
  // The release is a few pixels from the press but still on the button, so it counts as a click.
  Send({Mouse(SDL_MOUSEBUTTONUP, 275, 482)});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Frame(), (Seen{}));
  // Off the button the same mouse is a game touch. Press and release arrive before one frame,
  // which reports the touch as began, and the highlight goes without any motion event.
  Send({Mouse(SDL_MOUSEBUTTONDOWN, 270, 100), Mouse(SDL_MOUSEBUTTONUP, 270, 100)});
  EXPECT_EQ(Frame(), (Seen{"0:began@270,860"}));
  EXPECT_FALSE(button->highlighted);
}

}  // namespace
