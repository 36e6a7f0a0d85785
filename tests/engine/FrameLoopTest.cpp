/*
 * Drives a world frame by frame through the fixture and checks what a frame does and when: hook
 * order, activity changes, deferred destruction, physics steps, scene loads and template spawning.
 * Recorder components append their name and hook to g_calls, and several tests compare that list
 * exactly, so an extra, missing or reordered hook fails them. The list is shared by the tests and
 * emptied before each one. Step takes a frame count and, optionally, the seconds per frame, which
 * decide how many physics steps are owed.
 */
#include <string>
#include <vector>

#include "engine/Physics.h"
#include "support/EngineFixture.h"

using engine::Component;
using engine::Routine;

namespace {
std::vector<std::string> g_calls;

class Recorder : public Component {
 public:
  explicit Recorder(std::string n) : name(std::move(n)) {}
  std::string name;
  int value = 0;
  void Created() override { g_calls.push_back(name + ":created"); }
  void Started() override { g_calls.push_back(name + ":started"); }
  void PhysicsStep() override { g_calls.push_back(name + ":physics"); }
  void EveryFrame() override {
    ++value;
    g_calls.push_back(name + ":frame");
  }
  void AfterFrame() override { g_calls.push_back(name + ":after"); }
  void Destroyed() override { g_calls.push_back(name + ":destroyed"); }
};

// Reads in its after-frame hook what another component did in the same frame's every-frame hook.
class Watcher : public Component {
 public:
  Recorder* watched = nullptr;
  std::vector<int> seen;
  void AfterFrame() override { seen.push_back(watched->value); }
};

// Clears the log after the base set-up, so entries left by an earlier test cannot reach an exact
// comparison.
class FrameLoopTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    g_calls.clear();
  }
};

TEST_F(FrameLoopTest, OneFrameRunsTheHooksInOrder) {
  auto* obj = Make("a");
  auto* r = obj->AddComponent<Recorder>("a");
  r->StartTimer("t", 0.0f, 0.0f, [] { g_calls.push_back("timer"); });
  // The lambda is a temporary, gone before the routine resumes, so it must capture nothing:
  // captures live in the lambda object, not in the coroutine's own frame.
  r->StartRoutine([]() -> Routine {
    co_await engine::NextFrame{};
    g_calls.push_back("routine");
  }());
  Step(1, 0.02);  // exactly one physics step owed
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a:created", "a:started", "a:physics", "a:frame",
                                               "timer", "routine", "a:after"}));
}

// Readers that keep the active ones of a set of objects walk the set again only when this count
// moved: a change it missed would hide an object from them for good.
TEST_F(FrameLoopTest, TheActivityCountMovesWheneverAnObjectsActivityMayHaveChanged) {
  auto* lane = Make("lane");
  auto* box = Make("box", lane);
  auto* other = Make("other");
  uint64_t seen = world().activityChanges();
  // Each call compares with the count at the previous call and then takes the new one, so every
  // check below covers just the change made right before it.
  auto moved = [&] {
    const uint64_t now = world().activityChanges();
    const bool changed = now != seen;
    seen = now;
    return changed;
  };
  Step(3, 0.02);
  EXPECT_FALSE(moved()) << "frames alone change nobody's activity";
  box->SetActive(true);  // already active: nothing changes
  EXPECT_FALSE(moved());
  lane->SetActive(false);  // the child goes with it
  EXPECT_TRUE(moved());
  EXPECT_FALSE(box->activeInHierarchy());
  box->SetParent(other);  // out from under the inactive parent
  EXPECT_TRUE(moved());
  EXPECT_TRUE(box->activeInHierarchy());
  Make("new");
  EXPECT_TRUE(moved());
  world().Destroy(other);
  EXPECT_TRUE(moved()) << "a destroyed object is inactive at once";
}

TEST_F(FrameLoopTest, AfterFrameSeesThisFramesEveryFrameWork) {
  auto* r = Make("a")->AddComponent<Recorder>("a");
  auto* w = Make("b")->AddComponent<Watcher>();
  // Must be set before the first Step, because the after-frame hook dereferences it without a
  // check.
  w->watched = r;
  Step(3);
  EXPECT_EQ(w->seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(FrameLoopTest, StartedRunsOnceBeforeTheFirstFrameEvenWhenAddedLateOrInactive) {
  auto* obj = Make("a");
  obj->SetActive(false);
  obj->AddComponent<Recorder>("a");
  Step(2);
  EXPECT_TRUE(g_calls.empty()) << "an inactive object runs no hooks";
  obj->SetActive(true);
  // These 1 ms frames owe no physics step, which is why the expected list holds no "a:physics".
  Step(2, 0.001);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a:created", "a:started", "a:frame", "a:after",
                                               "a:frame", "a:after"}));
}

TEST_F(FrameLoopTest, DestructionIsDeferredToTheEndOfTheFrameAndHandlesGoEmpty) {
  auto* obj = Make("a");
  auto* r = obj->AddComponent<Recorder>("a");
  engine::Handle<Recorder> handle = r;
  engine::ObjectHandle objHandle = obj;
  // Gets the created and started calls out of the way, so that after the clear the list can hold
  // only what follows Destroy.
  Step(1, 0.001);
  g_calls.clear();
  world().Destroy(obj);
  EXPECT_TRUE(handle) << "still there until the end of the frame";
  EXPECT_TRUE(r->destroyed());
  Step(1, 0.001);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a:destroyed"})) << "no hooks after Destroy";
  // By now obj and r point to freed objects; from here on only the handles and a lookup by name
  // may be used.
  EXPECT_FALSE(handle);
  EXPECT_FALSE(objHandle);
  EXPECT_EQ(world().Find("a"), nullptr);
}

TEST_F(FrameLoopTest, AStaleHandleStaysEmptyWhenItsSlotIsReused) {
  auto* first = Make("first");
  engine::ObjectHandle stale = first;
  world().DestroyImmediate(first);
  auto* second = Make("second");  // takes the freed slot
  // Both objects occupied the same slot, so a handle has to tell them apart by more than the
  // slot's index.
  EXPECT_FALSE(stale);
  EXPECT_EQ(stale.get(), nullptr);
  EXPECT_TRUE(engine::ObjectHandle(second));
}

TEST_F(FrameLoopTest, PhysicsStepsFollowScaledTime) {
  auto* r = Make("a")->AddComponent<Recorder>("a");
  (void)r;
  Step(50, 0.02);  // 1 s of scaled time: 50 steps
  SetTimeScale(0.0f);
  Step(50, 0.02);
  SetTimeScale(0.5f);
  Step(50, 0.02);  // 0.5 s: 25 more
  // 50 steps at full speed, none at scale 0, then 50 * 0.02 * 0.5 = 0.5 s, which is 25 steps: 75
  // in all. Scaled time adds up to 1 + 0 + 0.5 = 1.5 s, while real time ignores the scale and
  // reaches 3 * 1 s.
  long steps = std::count(g_calls.begin(), g_calls.end(), "a:physics");
  EXPECT_EQ(steps, 75);
  EXPECT_NEAR(time().time, 1.5, 1e-9);
  EXPECT_NEAR(time().realTime, 3.0, 1e-9);
}

TEST_F(FrameLoopTest, SceneLoadReplacesObjectsButKeepsThoseMarkedToSurvive) {
  world().RegisterScene("One", [](engine::World& w) { w.CreateObject("inOne"); });
  world().RegisterScene("Two", [](engine::World& w) { w.CreateObject("inTwo"); });
  world().LoadSceneNow("One");
  auto* keeper = Make("keeper");
  world().Persist(keeper);
  Step(1, 0.5);
  world().LoadScene("Two");
  EXPECT_NE(world().Find("inOne"), nullptr) << "loads happen at the end of the frame";
  Step(1, 0.5);
  EXPECT_EQ(world().Find("inOne"), nullptr);
  EXPECT_NE(world().Find("inTwo"), nullptr);
  EXPECT_EQ(world().Find("keeper"), keeper);
  EXPECT_EQ(world().sceneName(), "Two");
  Step(1, 0.25);
  // Counts from the load at the end of the previous frame: the two 0.5 s frames before it are not
  // included.
  EXPECT_NEAR(time().timeSinceSceneLoad, 0.25, 1e-9);
  // An unknown name is reported by the call itself, with no frame run in between.
  world().LoadScene("Nowhere");
  EXPECT_TRUE(LogContains("no scene named 'Nowhere'"));
}

TEST_F(FrameLoopTest, TemplatesAreBuiltWholeBeforeTheirHooksRun) {
  engine::Template pattern{"thing", [](engine::SceneObject& o) {
                             o.AddComponent<Recorder>("first");
                             auto* child = o.world().CreateObject("child", &o);
                             child->AddComponent<Recorder>("second");
                             g_calls.push_back("built");
                           }};
  auto* a = world().Spawn(pattern);
  // "built" comes first because the created hooks wait until the build function has returned; then
  // they run parent before child, so a hook can already find the whole tree.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"built", "first:created", "second:created"}));
  EXPECT_NE(a->FindChild("child"), nullptr);
  EXPECT_NE(world().Spawn(pattern), a) << "every copy is a new object";
}

}  // namespace
