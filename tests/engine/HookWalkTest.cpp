#include <functional>
#include <string>
#include <vector>

#include "support/EngineFixture.h"

using engine::Component;
using engine::SceneObject;

namespace {
std::vector<std::string> g_ran;

class Ticker : public Component {
 public:
  explicit Ticker(std::string n) : name(std::move(n)) {}
  std::string name;
  std::function<void()> during;  // runs inside this component's every-frame hook, once
  void EveryFrame() override {
    g_ran.push_back(name);
    if (during) {
      auto f = std::move(during);
      during = nullptr;
      f();
    }
  }
};

class HookWalkTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    g_ran.clear();
  }
  std::vector<std::string> Frame() {
    g_ran.clear();
    Step();
    return g_ran;
  }
};

// The walk over the every-frame hooks while a hook changes the list under it: a component
// registered before the running one and switched back on waits for the next frame, one
// registered after it runs in this frame, and one destroyed at once (the lists compacted
// mid-walk) neither runs nor makes the walk skip or repeat an entry.
TEST_F(HookWalkTest, AHookThatEditsTheListsLeavesTheRestOfTheWalkAsRegistered) {
  std::vector<SceneObject*> o;
  std::vector<Ticker*> t;
  for (const char* n : {"early", "runner", "doomed", "next", "last", "late"}) {
    o.push_back(Make(n));
    t.push_back(o.back()->AddComponent<Ticker>(n));
  }
  EXPECT_EQ(Frame(),
            (std::vector<std::string>{"early", "runner", "doomed", "next", "last", "late"}));
  o[0]->SetActive(false);
  o[5]->SetActive(false);
  EXPECT_EQ(Frame(), (std::vector<std::string>{"runner", "doomed", "next", "last"}));

  t[1]->during = [&] {
    o[0]->SetActive(true);  // behind the walk: next frame
    o[5]->SetActive(true);  // ahead of it: this frame
    world().DestroyImmediate(o[2]);
  };
  EXPECT_EQ(Frame(), (std::vector<std::string>{"runner", "next", "last", "late"}));
  EXPECT_EQ(Frame(), (std::vector<std::string>{"early", "runner", "next", "last", "late"}));
}

// The start and destruction steps of a frame with nothing to do cost nothing, and with work
// they still run in the frame it appears: a component added during a frame starts in the
// next, and one destroyed during a frame is gone at its end.
TEST_F(HookWalkTest, StartsAndDestructionRunInTheFrameThatHasThem) {
  SceneObject* host = Make("host");
  auto* runner = host->AddComponent<Ticker>("runner");
  EXPECT_EQ(Frame(), (std::vector<std::string>{"runner"}));
  SceneObject* made = nullptr;
  runner->during = [&] {
    made = Make("made");
    made->AddComponent<Ticker>("made");
  };
  EXPECT_EQ(Frame(), (std::vector<std::string>{"runner"}));
  EXPECT_EQ(Frame(), (std::vector<std::string>{"runner", "made"}));
  const engine::Handle<SceneObject> handle(made);
  runner->during = [&] { world().Destroy(made); };
  EXPECT_EQ(Frame(), (std::vector<std::string>{"runner"})) << "inactive once destroyed";
  EXPECT_FALSE(handle) << "destroyed at the end of the frame it was destroyed in";
  EXPECT_EQ(Frame(), (std::vector<std::string>{"runner"}));
}

}  // namespace
