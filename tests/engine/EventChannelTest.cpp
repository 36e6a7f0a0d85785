// The engine's one event channel as the UI's controls use it: closures with and without an
// owner, and scoped connections of every kind. The rules shared with the game's static channels
// (order, removal during a raise, destroyed subscribers) are in tests/common/EventChannelTest.cpp.
#include <memory>
#include <string>
#include <vector>

#include "engine/EventChannel.h"
#include "support/EngineFixture.h"

namespace {

std::vector<std::string> g_calls;

class Screen : public engine::Component {
 public:
  void Pressed(int v) { g_calls.push_back("screen" + std::to_string(v)); }
};

void Free(int v) {
  g_calls.push_back("free" + std::to_string(v));
}

class EngineEventChannelTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    g_calls.clear();
  }
  engine::EventChannel<int> channel;
};

TEST_F(EngineEventChannelTest, AClosureWithAnOwnerEndsWithItAndOneWithoutLivesOn) {
  auto* owner = Make("Owner")->AddComponent<Screen>();
  channel.Subscribe(owner, [](int v) { g_calls.push_back("owned" + std::to_string(v)); });
  int seen = 0;
  channel.Subscribe([&seen](int v) { seen += v; });
  channel.Raise(1);
  world().DestroyImmediate(&owner->object());
  channel.Raise(2);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"owned1"}));
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(channel.Count(), 1u);
}

// Each kind of subscriber connects; a connection removes its own entry even when the same
// method is subscribed beside it, and a connection removed by Clear reads as not connected.
TEST_F(EngineEventChannelTest, EveryKindConnectsAndAConnectionEndsOnlyItsOwnEntry) {
  auto* screen = Make("Screen")->AddComponent<Screen>();
  channel.Subscribe(screen, &Screen::Pressed);
  {
    engine::Connection member = channel.Connect(screen, &Screen::Pressed);
    engine::Connection function = channel.Connect(&Free);
    engine::Connection closure =
        channel.Connect([](int v) { g_calls.push_back(std::to_string(v)); });
    engine::Connection owned = channel.Connect(screen, [](int) { g_calls.push_back("owned"); });
    EXPECT_EQ(channel.Count(), 5u);
    channel.Raise(1);
  }
  channel.Raise(2);
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"screen1", "screen1", "free1", "1", "owned", "screen2"}));

  engine::Connection cleared = channel.Connect(&Free);
  EXPECT_TRUE(cleared.connected());
  channel.Clear();
  EXPECT_FALSE(cleared.connected());
  cleared.reset();  // nothing left to remove: does nothing
  EXPECT_EQ(channel.Count(), 0u);
}

// A screen may keep a connection to a button's event past the button: ending it then touches
// nothing (AddressSanitizer would report the freed channel otherwise).
TEST_F(EngineEventChannelTest, AConnectionThatOutlivesItsChannelEndsAsNothing) {
  engine::Connection kept;
  {
    auto button = std::make_unique<engine::EventChannel<int>>();
    kept = button->Connect(&Free);
    EXPECT_TRUE(kept.connected());
  }
  EXPECT_FALSE(kept.connected());
  kept.reset();
  EXPECT_FALSE(kept.connected());
}

// A closure that ends its own connection while it runs goes on with its own captures (they are
// freed only once the raise is over; AddressSanitizer would report them freed), is not called
// again, and a later subscriber of the same raise still is.
TEST_F(EngineEventChannelTest, AClosureThatEndsItsOwnConnectionFinishesItsCall) {
  engine::Connection self;
  auto name = std::make_shared<std::string>("self");
  self = channel.Connect([&self, name](int v) {
    self.reset();
    g_calls.push_back(*name + std::to_string(v));
  });
  name.reset();
  channel.Subscribe(&Free);
  channel.Raise(1);
  channel.Raise(2);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"self1", "free1", "free2"}));
}

}  // namespace
