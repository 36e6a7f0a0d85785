// Drawing the world's sprites and lines (see SpriteLayer.h).
#include "app/desktop/SpriteLayer.h"

#include <algorithm>
#include <cmath>

#include "app/desktop/TextureCache.h"
#include "common/Tags.h"
#include "engine/Camera.h"
#include "engine/LineRenderer.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"

namespace desktop {
namespace {
constexpr engine::LogTopic kLog{"window"};

// A vector too short to have a direction gives the zero vector, which DrawLine tests for as "no
// direction here".
engine::Vec2 Normalized(engine::Vec2 v) {
  const float len = v.Length();
  return len > 1e-6f ? v / len : engine::Vec2{};
}
}  // namespace

// Drops last frame's items, which are bare pointers to components: those added after this must
// stay alive until Draw returns.
void SpriteLayer::Begin() {
  items_.clear();
  sprites_ = 0;
  lines_ = 0;
}

// The component is stored untyped; kind tells Draw which type to cast it back to, so the two must
// be set together.
void SpriteLayer::Add(const engine::SpriteRenderer& s, uint32_t sequence) {
  items_.push_back({s.sortingLayerOrder(), s.sortingOrder, sequence, Kind::Sprite, &s});
}

void SpriteLayer::Add(const engine::LineRenderer& l, uint32_t sequence) {
  items_.push_back({l.sortingLayerOrder(), l.sortingOrder, sequence, Kind::Line, &l});
}

void SpriteLayer::Draw(const DrawContext& ctx, const engine::Camera* cam) {
  ctx_ = ctx;
  if (cam) {
    // std::sort does not keep equal items in place, so sequence settles ties; without it,
    // overlapping sprites of the same layer and order could swap between frames.
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
      if (a.layer != b.layer) return a.layer < b.layer;
      if (a.order != b.order) return a.order < b.order;
      return a.sequence < b.sequence;
    });
    for (const Item& item : items_) {
      if (item.kind == Kind::Sprite)
        DrawSprite(*static_cast<const engine::SpriteRenderer*>(item.component), *cam);
      else
        DrawLine(*static_cast<const engine::LineRenderer*>(item.component), *cam);
    }
  } else if (!items_.empty() && !warnedNoCamera_) {
    // Begin does not reset this flag, so the warning comes once in the layer's life, not once a
    // frame.
    warnedNoCamera_ = true;
    kLog.Warning(
        "the scene has sprites but no active camera, so only "
        "its UI is drawn; add an object tagged \"MainCamera\" with a Camera.");
  }
}

void SpriteLayer::DrawSprite(const engine::SpriteRenderer& s, const engine::Camera& cam) {
  engine::SpriteRenderer::Quad q = s.WorldQuad();
  // Draws a moving object where its velocity would take it in visualOffset_ seconds: at 4 units a
  // second and 0.05 s, 0.2 units ahead. Only the local quad moves; the body stays where physics
  // has it.
  if (visualOffset_ != 0.0f && s.object().CompareTag(tags::kObject))
    if (const auto* body = s.object().GetComponent<engine::Body>())
      q.center = q.center + body->velocity() * visualOffset_;
  const float k = cam.worldUnitsPerPixel();
  // Written as a negation so that NaN is turned away as well as 0: k divides the sizes below.
  if (!(k > 0.0f)) return;
  const engine::Vec2 c = cam.WorldToScreen(q.center);
  const engine::Vec2 half = q.halfSize / k;
  SDL_FRect dst = ctx_.ToView(engine::Rect{c.x - half.x, c.y - half.y, half.x * 2, half.y * 2});
  if (dst.w < 0.01f || dst.h < 0.01f) return;  // too small to see
  // Mirrored looks are textures of their own (see TextureCache): a plain copy either way.
  const TextureCache::Sprite sprite =
      textures_.Get(s.sprite, dst.w, dst.h, q.mirroredX, q.mirroredY);
  if (!sprite.texture) return;
  // The pivot onto the position: a pivot of (0.5, 0.08) puts the feet there, so the picture's
  // centre is 0.42 of its height above it. Mirroring mirrors the pivot too.
  const engine::Vec2 pivot = sprite.meta->pivot;
  // A pivot x of 0.3 moves the picture right by 0.2 of its width; mirrored it becomes 0.7 and
  // moves it left by as much.
  const float px = q.mirroredX ? 1.0f - pivot.x : pivot.x;
  const float py = q.mirroredY ? 1.0f - pivot.y : pivot.y;
  dst.x += (0.5f - px) * dst.w;
  // Subtracted, where x is added, because the view's y runs down while the pivot is measured from
  // the bottom.
  dst.y -= (0.5f - py) * dst.h;
  // Tested only after the pivot shift, which can carry a picture into the view or out of it.
  if (dst.x > ctx_.viewWidth || dst.y > ctx_.viewHeight || dst.x + dst.w < 0 || dst.y + dst.h < 0)
    return;  // off the view
  DrawContext::Tint(sprite.texture, s.color);
  // An opaque picture at full alpha covers what is under it, so blending can be left out. The mode
  // stays on the texture after the draw, so it is set each time: the next sprite with the same
  // texture may be faded.
  SDL_SetTextureBlendMode(sprite.texture, sprite.opaque && s.color.a >= 1.0f ? SDL_BLENDMODE_NONE
                                                                             : SDL_BLENDMODE_BLEND);
  const SDL_FRect at = DrawContext::Snapped(dst, sprite.width, sprite.height);
  ctx_.Copy(sprite.texture, nullptr, at);
  ++sprites_;
}

// Builds one strip for the whole line: two vertices at each point, one on either side, and two
// triangles between neighbouring points. Joints are worked out in view pixels, while distances
// along the line are taken in world units.
void SpriteLayer::DrawLine(const engine::LineRenderer& l, const engine::Camera& cam) {
  const size_t n = l.positionCount();
  const float k = cam.worldUnitsPerPixel();
  // Two points are the least that make a segment, and the n - 1 below must not be 0.
  if (n < 2 || !(k > 0.0f)) return;
  // Where each point lies along the line, 0 at the first and 1 at the last, by length.
  along_.resize(n);
  float total = 0.0f;
  along_[0] = 0.0f;
  for (size_t i = 1; i < n; ++i) {
    total += (l.WorldPosition(i) - l.WorldPosition(i - 1)).Length();
    along_[i] = total;
  }
  // Points at distances 0, 1 and 4 become 0, 0.25 and 1. When all points coincide there is no
  // length to divide by, so they are spread by index instead.
  for (size_t i = 0; i < n; ++i)
    along_[i] =
        total > 0.0f ? along_[i] / total : static_cast<float>(i) / static_cast<float>(n - 1);

  vertices_.clear();
  indices_.clear();
  auto screenOf = [&](size_t i) {
    const SDL_FPoint p = ctx_.ToView(cam.WorldToScreen(l.WorldPosition(i)));
    return engine::Vec2{p.x, p.y};
  };
  engine::Vec2 lastNormal{0.0f, 1.0f};
  for (size_t i = 0; i < n; ++i) {
    const engine::Vec2 p = screenOf(i);
    const engine::Vec2 in = i > 0 ? Normalized(p - screenOf(i - 1)) : engine::Vec2{};
    const engine::Vec2 out = i + 1 < n ? Normalized(screenOf(i + 1) - p) : engine::Vec2{};
    // The joint faces halfway between the two segments. At an end one of them is zero, so the sum
    // is simply the other; in a U-turn they cancel, and the outgoing one is taken.
    engine::Vec2 dir = Normalized(in + out);
    if (dir == engine::Vec2{}) dir = out == engine::Vec2{} ? in : out;  // an end or a U-turn
    engine::Vec2 normal = dir == engine::Vec2{} ? lastNormal : engine::Vec2{-dir.y, dir.x};
    lastNormal = normal;
    // From world units to screen pixels, then to half, then to view pixels: a width of 0.2 at k =
    // 0.01 and sx = 1 gives 10.
    const float halfWidth = l.WidthAt(along_[i]) / k * 0.5f * ctx_.sx;
    // A mitred joint keeps the strip's width across a corner; capped at twice the width so a
    // sharp corner does not spike.
    const engine::Vec2 seg = out == engine::Vec2{} ? in : out;
    // The cosine of the angle between the joint's normal and the segment's. In a right-angled
    // corner it is 0.707, so the vertices lie 1.414 half widths out.
    const float cosine = std::fabs(normal.x * -seg.y + normal.y * seg.x);
    const float reach = halfWidth / std::max(cosine, 0.5f);
    const SDL_Color color = DrawContext::ToSdl(l.ColorAt(along_[i]));
    vertices_.push_back({{p.x + normal.x * reach, p.y + normal.y * reach}, color, {0, 0}});
    vertices_.push_back({{p.x - normal.x * reach, p.y - normal.y * reach}, color, {0, 0}});
    if (i + 1 < n) {
      // Point i owns vertices 2i and 2i + 1, so this relies on every point pushing exactly two.
      // For i = 1 the triangles are 2, 3, 4 and 3, 5, 4.
      const int v = static_cast<int>(i * 2);
      indices_.insert(indices_.end(), {v, v + 1, v + 2, v + 1, v + 3, v + 2});
    }
  }
  ctx_.Geometry(vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                static_cast<int>(indices_.size()));
  ++lines_;
}

}  // namespace desktop
