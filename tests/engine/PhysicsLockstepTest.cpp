// The physics world's lockstep group (the scrolling ground's fast path) against the general
// test: the same scene run with the group and without must report the same contacts in the same
// order and leave every board at the same position, whatever game code does to the boards
// while they move.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/Physics.h"
#include "support/EngineFixture.h"

using engine::BoxTrigger;
using engine::SceneObject;
using engine::Vec2;

namespace {

std::vector<std::string>* g_log = nullptr;

// Hears contacts; a board that leaves the wrap volume moves up by the height of the set, as
// the scrolling ground does.
class Wrap : public engine::Component {
 public:
  float jump = 0;
  void TriggerEnter(BoxTrigger& other) override { Log("enter", other); }
  void TriggerExit(BoxTrigger& other) override {
    Log("exit", other);
    SceneObject& board = other.object();
    if (jump != 0 && board.tag() == "Board")
      board.SetPosition({board.position().x, board.position().y + jump});
  }
  void Log(const char* what, BoxTrigger& other) {
    if (g_log) g_log->push_back(object().name() + " " + what + " " + other.object().name());
  }
};

class Board : public engine::Component {
 public:
  void TriggerEnter(BoxTrigger& other) override {
    if (g_log) g_log->push_back(object().name() + " enter " + other.object().name());
  }
  void TriggerExit(BoxTrigger& other) override {
    if (g_log) g_log->push_back(object().name() + " exit " + other.object().name());
  }
};

struct Scene {
  SceneObject* ground = nullptr;
  std::vector<SceneObject*> boards;
  SceneObject* lane = nullptr;  // a still volume on the default layer
};

constexpr int kBoards = 12;
constexpr float kHeight = 0.5f;
constexpr uint32_t kGroundLayer = 2;

Scene Build(engine::World& w) {
  Scene s;
  s.ground = w.CreateObject("ground");
  s.ground->SetPosition({0, 1});
  auto* volume = s.ground->AddComponent<BoxTrigger>(Vec2{4, 4});  // y from -1 to 3
  volume->SetLayers(kGroundLayer);
  volume->SetReportsWith(kGroundLayer);
  s.ground->AddComponent<Wrap>()->jump = kBoards * kHeight;
  for (int i = 0; i < kBoards; ++i) {
    SceneObject* b = w.CreateObject("board" + std::to_string(i), s.ground);
    b->SetTag("Board");
    b->SetLocalPosition({0, -1.75f + kHeight * static_cast<float>(i)});
    auto* t = b->AddComponent<BoxTrigger>(Vec2{3.5f, kHeight});
    t->SetLayers(kGroundLayer);
    t->SetReportsWith(kGroundLayer);
    b->AddComponent<engine::Body>();
    b->AddComponent<Board>();
    s.boards.push_back(b);
  }
  s.lane = w.CreateObject("lane");
  s.lane->AddComponent<BoxTrigger>(Vec2{1, 10});
  s.lane->AddComponent<Wrap>();
  return s;
}

// Runs the scene for `steps` physics steps at a downward speed, calling `poke` before step 60;
// returns every report and every board's position after every step.
std::vector<std::string> RunScene(bool lockstep, const std::function<void(Scene&, int)>& poke) {
  std::vector<std::string> log;
  g_log = &log;
  {
    engine::World w;
    w.physics().SetLockstep(lockstep);
    w.BeginBuild();
    Scene s = Build(w);
    w.EndBuild();
    for (int step = 0; step < 240; ++step) {
      for (SceneObject* b : s.boards)
        if (auto* body = b->GetComponent<engine::Body>())
          body->SetVelocity({0, step < 120 ? -3.0f : -4.5f});
      if (poke) poke(s, step);
      w.Frame(0.02);
      if (lockstep && step == 30) {
        EXPECT_EQ(w.physics().lockstepCount(), size_t{kBoards});
      }
      char line[64];
      for (SceneObject* b : s.boards) {
        std::snprintf(line, sizeof line, "%s %.6f %.6f", b->name().c_str(), b->position().x,
                      b->position().y);
        log.emplace_back(line);
      }
    }
  }
  g_log = nullptr;
  return log;
}

SceneObject* Lowest(Scene& s) {
  SceneObject* low = s.boards.front();
  for (SceneObject* b : s.boards)
    if (b->position().y < low->position().y) low = b;
  return low;
}

class PhysicsLockstepTest : public EngineFixture {};

TEST_F(PhysicsLockstepTest, TheGroupReportsAndMovesAsTheGeneralTestDoes) {
  struct Case {
    const char* what;
    std::function<void(Scene&, int)> poke;
  };
  const Case cases[] = {
      {"boards scrolling and wrapping, with a change of speed", nullptr},
      {"a board moved by game code",
       [](Scene& s, int step) {
         if (step == 60) s.boards[5]->SetLocalPosition({0, 9.0f});
       }},
      {"two boards moved in one step, one into the middle of the others",
       [](Scene& s, int step) {
         if (step == 60) {
           s.boards[1]->SetLocalPosition({0, 0.3f});
           s.boards[9]->SetLocalPosition({0, -4.0f});
         }
       }},
      {"a board grown taller",
       [](Scene& s, int step) {
         if (step == 60) s.boards[3]->GetComponent<BoxTrigger>()->SetSize({3.5f, 3.0f});
       }},
      {"a board deactivated and activated again",
       [](Scene& s, int step) {
         if (step == 60) s.boards[7]->SetActive(false);
         if (step == 90) s.boards[7]->SetActive(true);
       }},
      {"the wrap volume moved",
       [](Scene& s, int step) {
         if (step == 60) s.ground->GetComponent<BoxTrigger>()->SetOffset({0, 1.5f});
       }},
      {"the ground itself moved",
       [](Scene& s, int step) {
         if (step == 60) s.ground->SetPosition({0, 0.25f});
       }},
      {"a lane that joins the ground's layer",
       [](Scene& s, int step) {
         if (step == 60) s.lane->GetComponent<BoxTrigger>()->SetLayers(kGroundLayer);
       }},
      {"a board that leaves the ground's layer",
       [](Scene& s, int step) {
         if (step == 60) s.boards[2]->GetComponent<BoxTrigger>()->SetReportsWith(1);
       }},
      {"a board that moves sideways",
       [](Scene& s, int step) {
         if (step >= 60 && step < 70)
           s.boards[4]->GetComponent<engine::Body>()->SetVelocity({1, -3});
       }},
      // A single write to the lowest board is taken to be the ground's wrap without a look at
      // the others: the cases where it is not one.
      {"the lowest board moved into the middle of the others",
       [](Scene& s, int step) {
         if (step == 60) Lowest(s)->SetLocalPosition({0, 0.3f});
       }},
      {"the lowest board written where it stands",
       [](Scene& s, int step) {
         if (step == 60) Lowest(s)->SetLocalPosition(Lowest(s)->localPosition());
       }},
      {"the lowest board scaled",
       [](Scene& s, int step) {
         if (step == 60) Lowest(s)->SetLocalScale({1.0f, 2.0f});
       }},
      {"a board re-parented",
       [](Scene& s, int step) {
         if (step == 60) s.boards[6]->SetParent(nullptr);
       }},
  };
  for (const Case& c : cases) {
    // Report order follows handle indexes, and a world's objects take the slots the last one
    // freed, in reverse: every second run starts from the same free slots.
    const std::vector<std::string> general = RunScene(false, c.poke);
    RunScene(false, c.poke);
    const std::vector<std::string> group = RunScene(true, c.poke);
    ASSERT_EQ(general.size(), group.size()) << c.what;
    for (size_t i = 0; i < general.size(); ++i)
      ASSERT_EQ(general[i], group[i]) << c.what << ", line " << i;
    // The scene does wrap: boards leave and come back.
    size_t exits = 0;
    for (const auto& l : general) exits += l.find("ground exit board") == 0;
    EXPECT_GT(exits, 10u) << c.what;
  }
}

}  // namespace
