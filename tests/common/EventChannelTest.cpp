/*
 * Checks the order and lifetime rules of `EventChannel` by having handlers append text to a shared
 * log and comparing that log after each raise. An entry is the handler's name followed by the
 * raised value, so one vector shows who was called, in what order and by which raise. The channel
 * and the log are globals, because handlers reach them from inside a raise to unsubscribe,
 * subscribe or raise again. The tests compare whole logs and subscriber counts, so each needs to
 * start with no subscribers left from another.
 */
#include <string>
#include <vector>

#include "common/EventChannel.h"
#include "support/EngineFixture.h"

namespace {

std::vector<std::string> g_log;
EventChannel<int> g_channel;

class Listener : public engine::Component {
 public:
  std::string name;
  bool unsubscribeSelf = false;
  // Applied on every call, not once: a second raise asks to remove the same listener again, which
  // has to be harmless.
  Listener* unsubscribeOther = nullptr;
  void OnValue(int v) {
    // Logged before any removal, so a call that unsubscribes its own listener still leaves its
    // entry.
    g_log.push_back(name + std::to_string(v));
    if (unsubscribeSelf) g_channel.Unsubscribe(this, &Listener::OnValue);
    if (unsubscribeOther) g_channel.Unsubscribe(unsubscribeOther, &Listener::OnValue);
  }
  void Other(int v) { g_log.push_back(name + "other" + std::to_string(v)); }
};

void FreeHandler(int v) {
  g_log.push_back("free" + std::to_string(v));
}

class EventChannelTest : public EngineFixture {
 protected:
  // The order of `Add` calls is the subscription order, and so the order expected in the log.
  Listener* Add(const std::string& name) {
    auto* l = Make(name)->AddComponent<Listener>();
    l->name = name;
    g_channel.Subscribe(l, &Listener::OnValue);
    return l;
  }
  void SetUp() override {
    EngineFixture::SetUp();
    g_log.clear();
  }
};

TEST_F(EventChannelTest, RaisesInSubscriptionOrderAndUnsubscribeMatchesObjectAndMethod) {
  auto* a = Add("a");
  g_channel.Subscribe(&FreeHandler);
  auto* b = Add("b");
  g_channel.Subscribe(a, &Listener::Other);
  g_channel.Raise(1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a1", "free1", "b1", "aother1"}));
  g_log.clear();
  g_channel.Unsubscribe(a, &Listener::OnValue);  // a's other method stays
  g_channel.Unsubscribe(b, &Listener::Other);    // never subscribed: nothing happens
  g_channel.Unsubscribe(&FreeHandler);
  g_channel.Raise(2);
  EXPECT_EQ(g_log, (std::vector<std::string>{"b2", "aother2"}));
}

TEST_F(EventChannelTest, AHandlerMayUnsubscribeItselfDuringARaise) {
  auto* a = Add("a");
  a->unsubscribeSelf = true;
  Add("b");
  // a is first in the list, so b1 shows that its removal in mid-raise does not make the loop skip
  // the next handler.
  g_channel.Raise(1);
  g_channel.Raise(2);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a1", "b1", "b2"}));
  EXPECT_EQ(g_channel.Count(), 1u);
}

TEST_F(EventChannelTest, ASubscriberRemovedDuringARaiseIsNotCalledAfterItsRemoval) {
  auto* a = Add("a");
  auto* b = Add("b");
  a->unsubscribeOther = b;  // removed during the raise, before it was reached: never called
  g_channel.Raise(1);
  g_channel.Raise(2);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a1", "a2"}));
}

TEST_F(EventChannelTest, ASubscriberAddedDuringARaiseWaitsForTheNextOne) {
  // Static because `Adder::Add` is a plain function with no captures, and a local struct cannot
  // use the test's automatic variables.
  static Listener* late = nullptr;
  late = Make("late")->AddComponent<Listener>();
  late->name = "late";
  struct Adder {
    static void Add(int) { g_channel.Subscribe(late, &Listener::OnValue); }
  };
  g_channel.Subscribe(&Adder::Add);
  g_channel.Raise(1);
  // The adder logs nothing itself, so an empty log means late was not called.
  EXPECT_TRUE(g_log.empty());
  // Left in place, the adder would subscribe late once more on the next raise.
  g_channel.Unsubscribe(&Adder::Add);
  g_channel.Raise(2);
  EXPECT_EQ(g_log, (std::vector<std::string>{"late2"}));
}

TEST_F(EventChannelTest, ANestedRaiseAndTheOuterOneSkipAHandlerRemovedInside) {
  Add("a");
  static Listener* victim = nullptr;
  struct Nest {
    // On the outer raise: removes c, then raises again from inside this handler.
    static void Handler(int v) {
      g_log.push_back("nest" + std::to_string(v));
      // The nested raise passes 2 and comes back through this handler; without this return it
      // would recurse without end.
      if (v != 1) return;
      g_channel.Unsubscribe(victim, &Listener::OnValue);
      g_channel.Raise(2);
    }
  };
  g_channel.Subscribe(&Nest::Handler);
  Add("b");
  victim = Add("c");
  g_channel.Raise(1);
  // c was removed before either raise reached it: neither calls it. The list is compacted only
  // once the outer raise ends.
  EXPECT_EQ(g_log, (std::vector<std::string>{"a1", "nest1", "a2", "nest2", "b2", "b1"}));
  g_log.clear();
  g_channel.Raise(3);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a3", "nest3", "b3"}));
  // a, the nest handler and b remain.
  EXPECT_EQ(g_channel.Count(), 3u);
}

TEST_F(EventChannelTest, ADestroyedSubscriberIsNeverCalled) {
  auto* a = Add("a");
  Add("b");
  world().Destroy(&a->object());
  g_channel.Raise(1);  // destroyed this frame: skipped already
  Step();              // now freed
  g_channel.Raise(2);
  EXPECT_EQ(g_log, (std::vector<std::string>{"b1", "b2"}));
}

TEST_F(EventChannelTest, ProcessResetForgetsEverySubscriber) {
  Add("a");
  ProcessState::ResetAll();
  g_channel.Raise(1);
  EXPECT_TRUE(g_log.empty());
}

// A connection ends its subscription with its scope or its reset, once; a moved one carries it.
TEST_F(EventChannelTest, AConnectionUnsubscribesWhenItsScopeEnds) {
  auto* a = Make("a")->AddComponent<Listener>();
  a->name = "a";
  {
    EventChannel<int>::Connection kept;
    {
      EventChannel<int>::Connection first = g_channel.Connect(a, &Listener::OnValue);
      g_channel.Raise(1);
      // The subscription now belongs to `kept`, so the end of `first` must not cancel it: raise 2
      // still logs a2.
      kept = std::move(first);
      EXPECT_FALSE(first.connected());
    }
    g_channel.Raise(2);
    EXPECT_TRUE(kept.connected());
  }
  g_channel.Raise(3);
  EventChannel<int>::Connection reset = g_channel.Connect(a, &Listener::OnValue);
  reset.reset();
  // The second reset finds nothing to end and must do nothing.
  reset.reset();
  g_channel.Raise(4);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(g_channel.Count(), 0u);
}

}  // namespace
