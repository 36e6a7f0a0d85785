#include "engine/ui/UiHitTest.h"

#include <algorithm>

#include <cstdint>
#include <tuple>

#include "engine/Camera.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiControl.h"
#include "engine/ui/UiInputRouter.h"

namespace engine {
namespace {

struct Search {
  Vec2 screenPoint;
  Vec2 screenSize;
  uint64_t visit = 0;
  UiHitTest::Hit best;
  std::tuple<int, int, uint64_t> bestKey{};
};

void Visit(const SceneObject& obj, Canvas* canvas, Search& s) {
  if (obj.destroyed() || !obj.activeInHierarchy()) return;
  const uint64_t order = s.visit++;
  if (auto* c = obj.GetComponent<Canvas>()) {
    if (!c->enabled()) return;  // a switched-off canvas hides its whole subtree
    canvas = c;
  }
  if (canvas) {
    for (const auto& comp : obj.components()) {
      auto* control = ComponentAs<UiControl>(comp.get());
      if (!control || !control->isLive()) continue;
      const auto* rt = obj.GetComponent<RectTransform>();
      if (!rt) continue;
      const Rect r = rt->CanvasRect(canvas->CanvasSize(s.screenSize));
      const Vec2 p = canvas->ScreenToCanvas(s.screenPoint, s.screenSize);
      if (!r.Contains(p)) continue;
      const std::tuple<int, int, uint64_t> key{canvas->sortingLayerOrder(), canvas->sortingOrder,
                                               order};
      if (s.best.control && key < s.bestKey) continue;
      s.bestKey = key;
      s.best.control = control;
      s.best.canvas = canvas;
      s.best.canvasRect = r;
      s.best.where = {r.width > 0 ? (p.x - r.x) / r.width : 0.5f,
                      r.height > 0 ? (p.y - r.y) / r.height : 0.5f};
      break;  // one control per object
    }
  }
  // A scroll area's content takes presses only inside the area, where it is drawn: an entry
  // scrolled past the window's edge is out of sight and out of reach.
  if (const auto* area = canvas ? obj.GetComponent<ScrollArea>() : nullptr; area && area->enabled())
    if (const auto* rt = obj.GetComponent<RectTransform>();
        rt && !rt->CanvasRect(canvas->CanvasSize(s.screenSize))
                   .Contains(canvas->ScreenToCanvas(s.screenPoint, s.screenSize)))
      return;
  for (const SceneObject* child : obj.children()) Visit(*child, canvas, s);
}

// Could any control lie under the point? Each live control is tested with its nearest canvas
// (the walk takes a control only under an enabled canvas, which is then in Canvas::Active()).
// The answer is a superset of the walk's: a no is final, a yes leaves the order to the walk.
bool AnyControlMayBeAt(const World& world, Vec2 screenPoint, Vec2 screenSize) {
  const auto& canvases = Canvas::Active();
  for (const auto& h : UiControl::Live()) {
    const UiControl* control = h.get();
    if (!control || &control->world() != &world || !control->isLive()) continue;
    const Canvas* canvas = nullptr;
    for (const SceneObject* o = &control->object(); o && !canvas; o = o->parent())
      for (const auto& ch : canvases)
        if (const Canvas* c = ch.get(); c && &c->object() == o) {
          canvas = c;
          break;
        }
    if (!canvas) continue;
    // Two canvases on one object: the walk takes the first; let it decide.
    if (canvas->object().GetComponent<Canvas>() != canvas) return true;
    const auto* rt = control->object().GetComponent<RectTransform>();
    if (!rt) continue;
    if (rt->CanvasRect(canvas->CanvasSize(screenSize))
            .Contains(canvas->ScreenToCanvas(screenPoint, screenSize)))
      return true;
  }
  return false;
}

}  // namespace

UiHitTest::Hit UiHitTest::TopControlAt(const World& world, Vec2 screenPoint, Vec2 screenSize) {
  Search s;
  s.screenPoint = screenPoint;
  s.screenSize = screenSize;
  if (!AnyControlMayBeAt(world, screenPoint, screenSize)) return s.best;
  // Only the hierarchies that hold a canvas can hold a control. Find their roots from the
  // active canvases, then visit them in creation order as a full walk would.
  constexpr size_t kMaxRoots = 16;
  const SceneObject* roots[kMaxRoots];
  size_t rootCount = 0;
  bool overflow = false;
  for (const auto& h : Canvas::Active()) {
    const Canvas* c = h.get();
    if (!c || &c->world() != &world) continue;
    const SceneObject* r = &c->object();
    while (r->parent()) r = r->parent();
    if (std::find(roots, roots + rootCount, r) != roots + rootCount) continue;
    if (rootCount == kMaxRoots) {
      overflow = true;
      break;
    }
    roots[rootCount++] = r;
  }
  if (rootCount == 0 && !overflow) return s.best;
  for (const auto& o : world.objects())
    if (!o->parent() &&
        (overflow || std::find(roots, roots + rootCount, o.get()) != roots + rootCount))
      Visit(*o, nullptr, s);
  return s.best;
}

UiHitTest::Hit UiHitTest::TopControlAt(const World& world, Vec2 screenPoint) {
  return TopControlAt(world, screenPoint, Camera::screenSize());
}

Button* UiHitTest::TopButtonAt(const World& world, Vec2 screenPoint, Vec2 screenSize) {
  auto* button = dynamic_cast<Button*>(TopControlAt(world, screenPoint, screenSize).control);
  return button && button->IsInteractable() ? button : nullptr;
}

Button* UiHitTest::TopButtonAt(const World& world, Vec2 screenPoint) {
  return TopButtonAt(world, screenPoint, Camera::screenSize());
}

bool UiHitTest::Press(const World& world, Vec2 screenPoint, Vec2 screenSize) {
  const Hit hit = TopControlAt(world, screenPoint, screenSize);
  if (!hit) return false;
  hit.control->Press(hit.where);
  return true;
}

bool UiHitTest::Press(const World& world, Vec2 screenPoint) {
  return Press(world, screenPoint, Camera::screenSize());
}

}  // namespace engine
