#include <string>
#include <vector>

#include "support/EngineFixture.h"

using engine::Component;
using engine::SceneObject;

namespace {

class Base : public Component {};
class Derived : public Base {};
class Other : public Component {};
// A second polymorphic base: a cast to it lands away from the start of the component, so a
// remembered cast must keep the offset, not only "yes".
class Pointable {
 public:
  virtual ~Pointable() = default;
  int pointed = 0;
};
class PointableThing : public Component, public Pointable {
 public:
  double padding = 0;
};
class PointableBase : public Base, public Pointable {};

// Every answer against dynamic_cast over the same components, asked twice: the second answer
// comes from the remembered casts.
template <class T>
T* Expected(const SceneObject& o) {
  for (const auto& c : o.components())
    if (!c->destroyed())
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

class ComponentLookupTest : public EngineFixture {};

TEST_F(ComponentLookupTest, GetComponentAnswersAsDynamicCastInComponentOrder) {
  // Two objects with the same classes in other orders: what was remembered for one class must
  // not leak into another object's answer.
  SceneObject* a = Make("a");
  auto* aDerived = a->AddComponent<Derived>();
  auto* aBase = a->AddComponent<Base>();
  auto* aThing = a->AddComponent<PointableThing>();
  SceneObject* b = Make("b");
  auto* bPointableBase = b->AddComponent<PointableBase>();
  b->AddComponent<Other>();
  auto* bThing = b->AddComponent<PointableThing>();
  SceneObject* empty = Make("empty");
  empty->AddComponent<Other>();

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(a->GetComponent<Base>(), aDerived) << "the first Base in order is the derived one";
    EXPECT_EQ(a->GetComponent<Derived>(), aDerived);
    EXPECT_EQ(a->GetComponent<PointableThing>(), aThing);
    EXPECT_EQ(a->GetComponent<Pointable>(), static_cast<Pointable*>(aThing));
    EXPECT_NE(static_cast<void*>(a->GetComponent<Pointable>()), static_cast<void*>(aThing))
        << "the fixture must put Pointable away from the component's start";
    EXPECT_EQ(a->GetComponent<Other>(), nullptr);
    EXPECT_EQ(a->GetComponent<Component>(), aDerived);

    EXPECT_EQ(b->GetComponent<Base>(), static_cast<Base*>(bPointableBase));
    EXPECT_EQ(b->GetComponent<Derived>(), nullptr);
    EXPECT_EQ(b->GetComponent<Pointable>(), static_cast<Pointable*>(bPointableBase));
    EXPECT_EQ(b->GetComponent<PointableThing>(), bThing);

    EXPECT_EQ(empty->GetComponent<Base>(), nullptr);
    EXPECT_EQ(empty->GetComponent<Pointable>(), nullptr);
    for (SceneObject* o : {a, b, empty}) {
      EXPECT_EQ(o->GetComponent<Base>(), Expected<Base>(*o));
      EXPECT_EQ(o->GetComponent<Pointable>(), Expected<Pointable>(*o));
      EXPECT_EQ(o->GetComponent<const Pointable>(), Expected<Pointable>(*o));
    }
  }
  // The pointer is the real subobject: writes through it land in the component.
  a->GetComponent<Pointable>()->pointed = 7;
  EXPECT_EQ(aThing->pointed, 7);
  (void)aBase;
}

TEST_F(ComponentLookupTest, ADestroyedComponentIsSkippedAtOnceAndTheNextMatchAnswers) {
  SceneObject* o = Make("o");
  auto* first = o->AddComponent<Derived>();
  auto* second = o->AddComponent<Base>();
  ASSERT_EQ(o->GetComponent<Base>(), first);  // remembered as a Base before it dies
  world().Destroy(first);
  EXPECT_EQ(o->GetComponent<Base>(), second) << "destroyed but not yet freed";
  EXPECT_EQ(o->GetComponent<Derived>(), nullptr);
  Step();
  EXPECT_EQ(o->GetComponent<Base>(), second);
}

TEST_F(ComponentLookupTest, ComponentsInChildrenCollectsEveryMatchDepthFirst) {
  SceneObject* root = Make("root");
  auto* rootThing = root->AddComponent<PointableThing>();
  SceneObject* child = Make("child", root);
  child->AddComponent<Other>();
  auto* childBase = child->AddComponent<PointableBase>();
  SceneObject* hidden = Make("hidden", root);
  auto* hiddenThing = hidden->AddComponent<PointableThing>();
  hidden->SetActive(false);

  std::vector<Pointable*> active, all;
  root->GetComponentsInChildren(active);
  root->GetComponentsInChildren(all, true);
  EXPECT_EQ(active, (std::vector<Pointable*>{rootThing, childBase}));
  EXPECT_EQ(all, (std::vector<Pointable*>{rootThing, childBase, hiddenThing}));
  EXPECT_EQ(root->GetComponentInChildren<PointableBase>(), childBase);
}

}  // namespace
