/*
 * Checks what sprite and line renderers work out from their fields and their object's transform:
 * mirroring, size, visibility, blended width and colour, and point positions. No test steps a
 * frame; each one changes a field and asks the renderer again, so the answers must reflect the
 * state at the moment of the call.
 */
#include "engine/SpriteRenderer.h"

#include "engine/LineRenderer.h"
#include "support/EngineFixture.h"

using engine::LineRenderer;
using engine::SpriteRenderer;
using engine::Vec2;

namespace {

class SpriteRendererTest : public EngineFixture {};

TEST_F(SpriteRendererTest, WorldQuadMirrorsByTheSignOfTheWorldScale) {
  struct Case {
    const char* what;
    Vec2 parentScale;
    Vec2 childScale;
    bool flipX;
    // In x the signs of the parent's and the child's scale multiply, and flipX turns the result
    // once more: a scale of -1 with flipX set ends up unmirrored.
    bool mirroredX;
    bool mirroredY;
  } cases[] = {
      {"plain", {1, 1}, {1, 1}, false, false, false},
      {"own negative x", {1, 1}, {-1, 1}, false, true, false},
      {"parent negative x", {-1, 1}, {1, 1}, false, true, false},
      {"two negatives cancel", {-1, 1}, {-1, 1}, false, false, false},
      {"flipX on top of a mirror", {1, 1}, {-1, 1}, true, false, false},
      {"flipX alone", {1, 1}, {1, 1}, true, true, false},
      {"negative y", {1, -2}, {1, 1}, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* parent = Make("parent");
    parent->SetLocalScale(c.parentScale);
    // Off the origin, so the centre check shows that a negative scale mirrors the quad in place
    // and does not move it.
    parent->SetPosition({3, 0});
    auto* child = Make("child", parent);
    child->SetLocalScale(c.childScale);
    auto* sr = child->AddComponent<SpriteRenderer>("drunk_0");
    sr->size = {1, 2};
    sr->flipX = c.flipX;
    const SpriteRenderer::Quad q = sr->WorldQuad();
    EXPECT_EQ(q.mirroredX, c.mirroredX);
    EXPECT_EQ(q.mirroredY, c.mirroredY);
    const Vec2 scale = child->lossyScale();
    EXPECT_FLOAT_EQ(q.halfSize.x, std::fabs(scale.x) * 0.5f);
    // The sprite is 2 high, so half its height is the scale itself: a y scale of -2 gives 2, with
    // the sign reported only through mirroredY.
    EXPECT_FLOAT_EQ(q.halfSize.y, std::fabs(scale.y));
    EXPECT_EQ(q.center, (Vec2{3, 0}));
    world().DestroyImmediate(parent);
  }
}

TEST_F(SpriteRendererTest, VisibleNeedsASpriteAlphaAndAnActiveObject) {
  auto* sr = Make("s")->AddComponent<SpriteRenderer>();
  EXPECT_FALSE(sr->visible());  // no sprite
  sr->sprite = "trash_0";
  EXPECT_TRUE(sr->visible());
  sr->color.a = 0;
  EXPECT_FALSE(sr->visible());
  // Alpha is restored first, so that the last check fails visibility on the inactive object alone.
  sr->color.a = 1;
  sr->object().SetActive(false);
  EXPECT_FALSE(sr->visible());
}

TEST_F(SpriteRendererTest, LineBlendsWidthAndColourAndKeepsLocalPointsOnTheObject) {
  auto* obj = Make("SwipeRenderer");
  obj->SetPosition({1, 1});
  auto* line = obj->AddComponent<LineRenderer>();
  line->startWidth = 0.1f;
  line->endWidth = 0.2f;
  line->startColor = {1, 0, 0, 1};
  line->endColor = {0, 0, 1, 0};
  EXPECT_FLOAT_EQ(line->WidthAt(0.5f), 0.15f);
  EXPECT_FLOAT_EQ(line->WidthAt(2.0f), 0.2f);  // clamped
  // Red fades from 1 to 0, so a quarter of the way along leaves 0.75; alpha blends the same way.
  EXPECT_FLOAT_EQ(line->ColorAt(0.25f).r, 0.75f);
  EXPECT_FLOAT_EQ(line->ColorAt(0.25f).a, 0.75f);

  line->SetPositions({{0, 0}, {2, 3}, {4, 0}});
  EXPECT_EQ(line->positionCount(), 3u);
  // Points are in world space by default, so the object's position of (1, 1) is not added until
  // useWorldSpace is switched off; then (2, 3) becomes (3, 4).
  EXPECT_EQ(line->WorldPosition(1), (Vec2{2, 3}));
  line->useWorldSpace = false;
  EXPECT_EQ(line->WorldPosition(1), (Vec2{3, 4}));

  line->SetPosition(7, {1, 1});  // out of range: ignored and reported
  EXPECT_TRUE(LogContains("SetPositionCount"));
  line->SetPositionCount(1);
  EXPECT_FALSE(line->visible());  // one point draws nothing
}

}  // namespace
