// The real window under Xvfb, played with real X input: xdotool presses PLAY, then taps and
// drags on the window as the tutorial's obstacles reach the judging zone, and the game's trace
// shows each of them hit.
//
// The tutorial suits a player that reads the trace instead of the screen: it sends one
// obstacle at a time down a slow lane and the next only once the last was judged. Each "spawn"
// line gives the lane and the pool (so the kind); the obstacle then needs 8.6 s of game time
// (10 units at about 1.16 units a second) to reach the zone's centre, and it is judgeable while
// it overlaps the zone, from about 1.2 s before that to 1.8 s after.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "GameView.h"
#include "TraceTail.h"
#include "WindowFixture.h"
#include "common/Enums.h"
#include "game/obstacles/ObstacleManager.h"
#include "scenes/GameLayout.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kTravelSeconds = 8.6;
// Wall-clock bounds, for a slow machine; the game itself runs in real time.
constexpr double kWindowSeconds = 60.0;
constexpr double kTutorialSeconds = 200.0;
// Window points a drag moves: well past the 20 screen pixels a swipe needs, in one X motion.
constexpr int kDragPoints = 80;

// The game's clock as the trace shows it: the last line's game time, plus the real time since
// that line was read (a beat line comes every 0.67 s, so the guess never runs far).
class TraceClock {
 public:
  void Saw(const json& line) {
    if (!line.contains("t")) return;
    t_ = line["t"].get<double>();
    seen_ = Clock::now();
    valid_ = true;
  }
  bool valid() const { return valid_; }
  double Now() const {
    const double since = std::chrono::duration<double>(Clock::now() - seen_).count();
    return t_ + std::min(since, 1.5);
  }

 private:
  double t_ = 0;
  Clock::time_point seen_;
  bool valid_ = false;
};

ObjectType KindOfPool(int pool) {
  switch (pool) {
    case ObstacleManager::kCup:
      return ObjectType::TRASH;
    case ObstacleManager::kDrunk:
      return ObjectType::DRUNK;
    case ObstacleManager::kLiquid:
      return ObjectType::LIQUID;
    case ObstacleManager::kSofa:
      return ObjectType::SOFA;
    case ObstacleManager::kTable:
      return ObjectType::TABLE;
    default:
      return ObjectType::NONE;
  }
}

// The gesture a player makes for each kind; a DRUNK is swiped the way he faces, which is away
// from the middle: left in lane 0, right in lane 2.
InputType GestureFor(ObjectType kind, int lane) {
  switch (kind) {
    case ObjectType::TRASH:
      return InputType::TAP;
    case ObjectType::SOFA:
      return InputType::SWIPE_UP;
    case ObjectType::TABLE:
      return InputType::SWIPE_DOWN;
    case ObjectType::DRUNK:
      return lane == 0 ? InputType::SWIPE_LEFT : InputType::SWIPE_RIGHT;
    default:
      return InputType::NONE;
  }
}

// The last lines of the trace, for a failure's message.
std::string TraceEnd(const TraceTail& trace) {
  const auto& all = trace.all();
  std::string out = "last trace lines:\n";
  for (size_t i = all.size() > 12 ? all.size() - 12 : 0; i < all.size(); ++i)
    out += all[i].dump() + "\n";
  return out;
}

struct Obstacle {
  int lane = 0;
  ObjectType kind = ObjectType::NONE;
  InputType gesture = InputType::NONE;
  double arrives = 0;  // game time at the zone's centre
  bool hit = false;
};

class WindowInputTest : public WindowFixture {
 protected:
  bool realInput() const override { return true; }

  // A press, an optional move, a release, with pauses long enough that each lands in a frame
  // of its own even on a slow machine.
  bool Gesture(const std::string& window, const GameView& view, engine::Vec2 at, InputType g) {
    const engine::Vec2 p = view.World(at);
    int dx = 0, dy = 0;
    if (g == InputType::SWIPE_UP) dy = -kDragPoints;  // window points have y down
    if (g == InputType::SWIPE_DOWN) dy = kDragPoints;
    if (g == InputType::SWIPE_LEFT) dx = -kDragPoints;
    if (g == InputType::SWIPE_RIGHT) dx = kDragPoints;
    std::ostringstream cmd;
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    cmd << "mousemove --window " << window << " " << x << " " << y << " mousedown 1 sleep 0.12 ";
    if (dx || dy)
      cmd << "mousemove --window " << window << " " << x + dx << " " << y + dy << " sleep 0.12 ";
    cmd << "mouseup 1";
    std::string out;
    const bool ok = game.Xdotool(cmd.str(), &out);
    EXPECT_TRUE(ok) << "xdotool " << cmd.str() << ": " << out;
    return ok;
  }
};

TEST_F(WindowInputTest, RealClicksAndDragsPressPlayAndCleanTheTutorialsObstacles) {
  // A fresh data folder: the first launch plays the tutorial.
  ASSERT_TRUE(game.Start({"--mute", "--no-intro", "--seed", "1", "--data-dir", Path("data"),
                          "--trace", Path("trace.jsonl"), "--quit-after", "240"},
                         dir))
      << game.Log();
  const std::string window = game.WaitForWindow(kWindowSeconds);
  ASSERT_FALSE(window.empty()) << "no game window\n" << game.Log();
  int width = 0, height = 0;
  ASSERT_TRUE(game.WindowSize(window, width, height));
  const GameView view(width, height);
  std::printf("window %s: %d x %d, view %d x %d at (%d, %d)\n", window.c_str(), width, height,
              view.view().width, view.view().height, view.view().x, view.view().y);

  TraceTail trace(dir / "trace.jsonl");
  TraceClock clock;
  // ---- PLAY, with a real click on the menu's button (480 x 160 canvas pixels, 200 below the
  // centre). The game's first line ("phase" TUTORIAL) is written while the menu still shows, so
  // the run has started only once its music enters ("entry", about 4 s after PLAY); a click that
  // came before the menu took input is made again.
  const engine::Vec2 play = view.CanvasFromCentre({0, -200});
  bool started = false;
  std::vector<json> backlog;
  for (int attempt = 0; attempt < 5 && !started && game.running(); ++attempt) {
    std::ostringstream cmd;
    cmd << "mousemove --window " << window << " " << static_cast<int>(play.x) << " "
        << static_cast<int>(play.y) << " mousedown 1 sleep 0.12 mouseup 1";
    ASSERT_TRUE(game.Xdotool(cmd.str()));
    const auto until = Clock::now() + std::chrono::seconds(15);
    while (!started && Clock::now() < until && game.running()) {
      for (json& line : trace.ReadNew()) {
        clock.Saw(line);
        if (started)
          backlog.push_back(std::move(line));  // the tutorial's own lines, read below
        else if (line["ev"] == "entry")
          started = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_TRUE(started) << "PLAY did not start the tutorial\n" << game.Log() << TraceEnd(trace);

  // ---- the tutorial: each obstacle as it comes, until the game moves on to NOOB
  std::deque<Obstacle> coming;
  std::vector<Obstacle> played;
  std::map<InputType, int> hitsByGesture;
  const auto deadline = Clock::now() + std::chrono::duration<double>(kTutorialSeconds);
  bool over = false;
  int waiting = -1;  // the obstacle played whose hit is not seen yet
  while (!over && Clock::now() < deadline && game.running()) {
    std::vector<json> lines = backlog.empty() ? trace.ReadNew() : std::move(backlog);
    backlog.clear();
    for (const json& line : lines) {
      clock.Saw(line);
      const std::string ev = line["ev"];
      if (ev == "spawn" && line["tutorial"] == true) {
        Obstacle o;
        o.lane = line["lane"];
        o.kind = KindOfPool(line["pool"]);
        o.gesture = GestureFor(o.kind, o.lane);
        o.arrives = line["t"].get<double>() + kTravelSeconds;
        coming.push_back(o);
      } else if (ev == "hit" && waiting >= 0) {
        Obstacle& o = played[static_cast<size_t>(waiting)];
        EXPECT_EQ(line["kind"], ToString(o.kind));
        o.hit = true;
        hitsByGesture[o.gesture]++;
        waiting = -1;
      } else if (ev == "phase" && line["phase"] != "TUTORIAL") {
        over = true;
      }
    }
    if (!coming.empty() && clock.valid() && clock.Now() >= coming.front().arrives) {
      if (waiting >= 0)
        ADD_FAILURE() << "no hit for the " << ToString(played[static_cast<size_t>(waiting)].kind)
                      << " before";
      played.push_back(coming.front());
      coming.pop_front();
      const Obstacle& o = played.back();
      waiting = static_cast<int>(played.size()) - 1;
      std::printf("t %.2f: %s in lane %d, %s\n", clock.Now(), ToString(o.kind), o.lane,
                  ToString(o.gesture));
      const engine::Vec2 at{game_layout::kLaneX[o.lane], game_layout::kCleaningAreaY};
      Gesture(window, view, at, o.gesture);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(over) << "the tutorial did not end\n" << game.Log() << TraceEnd(trace);
  EXPECT_EQ(game.Stop(), 0) << "a quit by signal ends the run cleanly\n" << game.Log();

  // Two rounds of the four lessons: a tap for the trash, drags up, down and sideways.
  ASSERT_EQ(played.size(), 8u) << game.Log();
  for (const Obstacle& o : played)
    EXPECT_TRUE(o.hit) << ToString(o.kind) << " in lane " << o.lane << " was not hit by "
                       << ToString(o.gesture);
  for (InputType g : {InputType::TAP, InputType::SWIPE_UP, InputType::SWIPE_DOWN})
    EXPECT_GE(hitsByGesture[g], 2) << ToString(g);
  EXPECT_EQ(hitsByGesture[InputType::SWIPE_LEFT] + hitsByGesture[InputType::SWIPE_RIGHT], 2);
  std::set<InputType> sides;
  for (const Obstacle& o : played)
    if (o.kind == ObjectType::DRUNK) sides.insert(o.gesture);
  if (sides.size() == 2) {
    EXPECT_EQ(hitsByGesture[InputType::SWIPE_LEFT], 1);
    EXPECT_EQ(hitsByGesture[InputType::SWIPE_RIGHT], 1);
  }
  // The gestures came through the game's own detectors, as a player's do.
  int taps = 0, swipes = 0;
  for (const json& line : trace.all()) {
    taps += line["ev"] == "tap" ? 1 : 0;
    swipes += line["ev"] == "swipe" ? 1 : 0;
  }
  EXPECT_GE(taps, 2);
  EXPECT_GE(swipes, 6);
}

// The same click, timed against the trace, grades the same at --fps 60 and --fps 144: the
// window stamps the click as it arrives (reading events about every millisecond between frames)
// and the judge takes the obstacle where it was at that instant. One tutorial obstacle per rate
// (the first is a trash: a tap), each run bounded by its own wall-clock deadline.
class WindowTimingTest : public WindowInputTest {
 protected:
  // Plays the first tutorial obstacle at `fps` with a click at its arrival; its grade, or "".
  std::string FirstTapGrade(XvfbGame& run, int fps) {
    const std::string sub = "fps" + std::to_string(fps);
    std::filesystem::create_directories(dir / sub / "data");
    const std::string trace = (dir / sub / "trace.jsonl").string();
    if (!run.Start(
            {"--mute", "--no-intro", "--seed", "1", "--fps", std::to_string(fps), "--data-dir",
             (dir / sub / "data").string(), "--trace", trace, "--quit-after", "90"},
            dir / sub)) {
      ADD_FAILURE() << run.Log();
      return "";
    }
    const std::string window = run.WaitForWindow(kWindowSeconds);
    int width = 0, height = 0;
    if (window.empty() || !run.WindowSize(window, width, height)) {
      ADD_FAILURE() << "no game window\n" << run.Log();
      return "";
    }
    const GameView view(width, height);
    TraceTail tail(trace);
    TraceClock clock;
    const engine::Vec2 play = view.CanvasFromCentre({0, -200});
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    double arrives = -1;
    int lane = 0;
    bool started = false, clicked = false;
    auto lastPlay = Clock::now() - std::chrono::seconds(20);
    while (Clock::now() < deadline && run.running()) {
      for (const json& line : tail.ReadNew()) {
        clock.Saw(line);
        const std::string ev = line["ev"];
        if (ev == "entry") started = true;
        if (ev == "spawn" && line["tutorial"] == true && arrives < 0) {
          lane = line["lane"];
          arrives = line["t"].get<double>() + kTravelSeconds;
        }
        if (ev == "hit" && clicked) {
          const std::string grade = line["grade"];
          run.Stop();
          return grade;
        }
      }
      if (!started && Clock::now() - lastPlay > std::chrono::seconds(15)) {
        lastPlay = Clock::now();
        std::ostringstream cmd;
        cmd << "mousemove --window " << window << " " << static_cast<int>(play.x) << " "
            << static_cast<int>(play.y) << " mousedown 1 sleep 0.12 mouseup 1";
        run.Xdotool(cmd.str());
      }
      if (!clicked && arrives > 0 && clock.valid() && clock.Now() >= arrives) {
        clicked = true;
        const engine::Vec2 p = view.World({game_layout::kLaneX[lane], game_layout::kCleaningAreaY});
        std::ostringstream cmd;
        cmd << "mousemove --window " << window << " " << static_cast<int>(p.x) << " "
            << static_cast<int>(p.y) << " mousedown 1 mouseup 1";
        run.Xdotool(cmd.str());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no hit at --fps " << fps << "\n" << run.Log() << TraceEnd(tail);
    run.Stop();
    return "";
  }
};

TEST_F(WindowTimingTest, AClickTimedAgainstTheTraceGradesTheSameAt60And144Fps) {
  const std::string at60 = FirstTapGrade(game, 60);
  XvfbGame second;
  const std::string at144 = FirstTapGrade(second, 144);
  std::printf("first tap: %s at 60 fps, %s at 144 fps\n", at60.c_str(), at144.c_str());
  EXPECT_EQ(at60, "EXCELLENT");
  EXPECT_EQ(at144, at60);
}

}  // namespace
