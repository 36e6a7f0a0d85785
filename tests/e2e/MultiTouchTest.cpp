// Two fingers at once on the real front end: the game and the desktop loop in this process, on
// SDL's dummy video driver (there is no touch device and no /dev/uinput here, so touches come as
// finger events pushed onto SDL's queue), a player that reads the obstacles' places off the
// world as one reads them off the screen, and the judging zone's OnHit as the witness.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop/DesktopApp.h"
#include "app/run/AppOptions.h"
#include "app/run/GameSession.h"
#include "common/Enums.h"
#include "common/ProcessState.h"
#include "common/Tags.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/SortingLayers.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "game/judging/CleaningArea.h"
#include "game/obstacles/ObjectSuperClass.h"
#include "game/obstacles/Object_DrunkGuy.h"
#include "platform/Services.h"
#include "platform/settings/DataFolder.h"
#include "platform/settings/FileSettingsStore.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr SDL_TouchID kScreen = 7;  // a touch screen's id (not SDL's mouse-as-touch -1)
// An obstacle's trigger volume reaches 0.7 above and below its centre and the zone's 1.4 above
// and below the zone's centre: they overlap while the centres are less than 2.1 apart. 1.8
// leaves room for the two frames a gesture takes.
constexpr float kInZone = 1.8f;
constexpr float kSwipeUnits = 2.0f;  // world units a swipe moves: far past the 20 pixels needed

struct Judgement {
  ObjectType kind;
  bool hit;
  InputType input;  // misses: the gesture nothing wanted (NONE: an obstacle left unhandled)
  uint64_t frame;
};
std::vector<Judgement> judged;
void RecordHit(ObjectType kind, InputGrade) {
  judged.push_back({kind, true, InputType::NONE, engine::World::Current().time().frameCount});
}
void RecordMiss(ObjectType kind, InputType input) {
  judged.push_back({kind, false, input, engine::World::Current().time().frameCount});
}

struct Target {
  ObjectSuperClass* obstacle;
  engine::Vec2 at;  // world units
  InputType gesture;
};

class MultiTouchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    ProcessState::ResetAll();
    engine::Log::BeginCapture();
    engine::SortingLayers::Reset();
    engine::Camera::ResetScreenSize();
    dir = test_support::NewTempFolder("multitouch");
    {  // the tutorial done: NOOB sends an obstacle every 1.2 s, so two share the zone at times
      platform::FileSettingsStore store(platform::DataFolder::SettingsFile(dir));
      store.SetInt("TutorialDone", 1);
      ASSERT_TRUE(store.Flush());
    }
    AppOptions options;
    options.dataDir = dir.string();
    options.mute = true;
    options.noIntro = true;  // straight to the menu's PLAY
    session = std::make_unique<GameSession>(options);
    app = std::make_unique<desktop::DesktopApp>(session->world());
    desktop::DesktopApp::Options o;
    o.window.width = 270;
    o.window.height = 480;
    o.window.hidden = true;
    o.targetFps = 120;
    ASSERT_TRUE(app->Open(o)) << app->error();
    session->Start();
    judged.clear();
    CleaningArea::OnHit.Subscribe(&RecordHit);
    CleaningArea::OnMiss.Subscribe(&RecordMiss);
  }
  void TearDown() override {
    CleaningArea::OnHit.Unsubscribe(&RecordHit);
    CleaningArea::OnMiss.Unsubscribe(&RecordMiss);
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

  // A game screen pixel (y up, origin at the view's bottom left) as the fraction of the window
  // a touch event carries.
  void Push(Uint32 type, SDL_FingerID finger, engine::Vec2 screen) {
    const desktop::Letterbox& box = app->window().letterbox();
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = kScreen;
    e.tfinger.fingerId = finger;
    e.tfinger.x =
        (static_cast<float>(box.view().x) + screen.x) / static_cast<float>(box.outputWidth());
    e.tfinger.y = (static_cast<float>(box.view().y + box.view().height) - screen.y) /
                  static_cast<float>(box.outputHeight());
    e.tfinger.pressure = 1.0f;
    SDL_PushEvent(&e);
  }
  engine::Vec2 Screen(engine::Vec2 worldPoint) {
    return engine::Camera::main()->WorldToScreen(worldPoint);
  }

  void Frame() { ASSERT_TRUE(app->RunFrame()) << "the game ended"; }

  // Frames until `done`, for at most `seconds` of real time (the loop runs in real time).
  template <class F>
  bool RunUntil(double seconds, F done) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
      if (done()) return true;
      if (!app->RunFrame()) return false;
    }
    return done();
  }

  // What a player sees in the zone: the obstacles not yet cleaned whose centre is near its
  // centre, lowest first, with the gesture each asks for.
  std::vector<Target> InZone() {
    std::vector<Target> found;
    const float zoneY = CleaningArea::current->object().position().y;
    for (const auto& holder : world().objects()) {
      engine::SceneObject* obj = holder.get();
      if (obj->destroyed() || !obj->activeInHierarchy() || !obj->CompareTag(tags::kObject))
        continue;
      auto* o = obj->GetComponent<ObjectSuperClass>();
      if (!o || o->wasDisabled || std::abs(obj->position().y - zoneY) >= kInZone) continue;
      InputType g = InputType::NONE;
      switch (o->objectType) {
        case ObjectType::TRASH:
          g = InputType::TAP;
          break;
        case ObjectType::SOFA:
          g = InputType::SWIPE_UP;
          break;
        case ObjectType::TABLE:
          g = InputType::SWIPE_DOWN;
          break;
        case ObjectType::DRUNK:  // he faces the way he wants to go
          g = static_cast<Object_DrunkGuy*>(o)->isRight ? InputType::SWIPE_RIGHT
                                                        : InputType::SWIPE_LEFT;
          break;
        default:
          break;  // a hold, or a kind not dressed yet: not for this test
      }
      if (g != InputType::NONE) found.push_back({o, obj->position(), g});
    }
    std::sort(found.begin(), found.end(),
              [](const Target& a, const Target& b) { return a.at.y < b.at.y; });
    return found;
  }

  fs::path dir;
  std::unique_ptr<GameSession> session;
  std::unique_ptr<desktop::DesktopApp> app;
};

engine::Vec2 Direction(InputType g) {
  switch (g) {
    case InputType::SWIPE_UP:
      return {0, 1};
    case InputType::SWIPE_DOWN:
      return {0, -1};
    case InputType::SWIPE_LEFT:
      return {-1, 0};
    case InputType::SWIPE_RIGHT:
      return {1, 0};
    default:
      return {0, 0};
  }
}

TEST_F(MultiTouchTest, TwoFingersCleanTwoObstaclesInTheZoneAtOnce) {
  // ---- PLAY, with a finger on the menu's button
  engine::SceneObject* start = nullptr;
  ASSERT_TRUE(RunUntil(20, [&] { return (start = world().Find("StartButton")) != nullptr; }));
  const engine::Vec2 screen = engine::Camera::screenSize();
  engine::Canvas* canvas = engine::Canvas::Of(*start);
  ASSERT_NE(canvas, nullptr);
  const engine::Rect r =
      start->GetComponent<engine::RectTransform>()->CanvasRect(canvas->CanvasSize(screen));
  const engine::Vec2 play = canvas->CanvasToScreen(r.center(), screen);
  Push(SDL_FINGERDOWN, 1, play);
  ASSERT_NO_FATAL_FAILURE(Frame());
  Push(SDL_FINGERUP, 1, play);
  ASSERT_TRUE(RunUntil(20, [] { return static_cast<bool>(CleaningArea::current); }))
      << "PLAY did not start the game";

  // ---- wait until two obstacles share the zone (NOOB's first two are 2.7 units apart and
  // share it for about 0.4 s, 5 s into the piece)
  std::vector<Target> two;
  ASSERT_TRUE(RunUntil(60, [&] {
    two = InZone();
    return two.size() >= 2;
  })) << "never two obstacles in the zone at once";
  two.resize(2);
  for (const Target& t : two)
    std::printf("in the zone: %s at (%.2f, %.2f), %s\n", ToString(t.obstacle->objectType), t.at.x,
                t.at.y, ToString(t.gesture));
  judged.clear();
  const uint64_t first = world().time().frameCount + 1;

  // ---- both fingers down in one frame, on each obstacle where it is now; finger 10 on the
  // lower one, which the zone judges first
  std::vector<engine::Vec2> at = {Screen(two[0].at), Screen(two[1].at)};
  const SDL_FingerID ids[2] = {10, 11};
  for (int i = 0; i < 2; ++i) Push(SDL_FINGERDOWN, ids[i], at[static_cast<size_t>(i)]);
  ASSERT_NO_FATAL_FAILURE(Frame());
  ASSERT_EQ(world().input().touchCount(), 2) << "both fingers are on the screen together";
  EXPECT_NE(world().input().GetTouch(0).fingerId, world().input().GetTouch(1).fingerId);
  // The next frame carries the swipes' moves, the one after lifts both (a tap is judged as it
  // lifts).
  const float pixelsPerUnit = 1.0f / engine::Camera::main()->worldUnitsPerPixel();
  for (int i = 0; i < 2; ++i) {
    const InputType g = two[static_cast<size_t>(i)].gesture;
    if (g == InputType::TAP) continue;
    at[static_cast<size_t>(i)] += Direction(g) * (kSwipeUnits * pixelsPerUnit);
    Push(SDL_FINGERMOTION, ids[i], at[static_cast<size_t>(i)]);
  }
  ASSERT_NO_FATAL_FAILURE(Frame());
  for (int i = 0; i < 2; ++i) Push(SDL_FINGERUP, ids[i], at[static_cast<size_t>(i)]);
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Frame());

  std::vector<ObjectType> hit, wanted = {two[0].obstacle->objectType, two[1].obstacle->objectType};
  for (const Judgement& j : judged) {
    if (j.hit) {
      EXPECT_LE(j.frame, first + 2) << "a hit later than the gesture";
      hit.push_back(j.kind);
    } else {
      EXPECT_EQ(j.input, InputType::NONE) << "a gesture nothing wanted: " << ToString(j.input);
    }
  }
  std::sort(hit.begin(), hit.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(hit, wanted) << ToString(two[0].gesture) << " on the lower, "
                         << ToString(two[1].gesture) << " on the upper";
  EXPECT_TRUE(two[0].obstacle->wasDisabled);
  EXPECT_TRUE(two[1].obstacle->wasDisabled);
}

}  // namespace
