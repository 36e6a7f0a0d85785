#include "app/desktop/WorldRenderer.h"

#include <algorithm>
#include <cmath>

#include "app/desktop/TextCache.h"
#include "app/desktop/TextureCache.h"
#include "common/Tags.h"
#include "engine/Camera.h"
#include "engine/LineRenderer.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiControl.h"
#include "engine/ui/UiInputRouter.h"

namespace desktop {
namespace {

Uint8 Byte(float v) {
  return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
SDL_Color ToSdl(engine::Color c) {
  return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)};
}
engine::Color Multiply(engine::Color a, engine::Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
void Tint(SDL_Texture* t, engine::Color c) {
  SDL_SetTextureColorMod(t, Byte(c.r), Byte(c.g), Byte(c.b));
  SDL_SetTextureAlphaMod(t, Byte(c.a));
}
engine::Rect Scaled(const engine::Rect& r, float k) {
  return {r.x * k, r.y * k, r.width * k, r.height * k};
}
// A rectangle within a pixel of the texture's size is drawn at exactly that size, on whole
// pixels: a plain copy instead of a filtered stretch (and the same pixels on every renderer).
SDL_FRect Snapped(const SDL_FRect& r, int width, int height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  if (std::fabs(r.w - w) > 1.0f || std::fabs(r.h - h) > 1.0f) return r;
  return {std::round(r.x + (r.w - w) * 0.5f), std::round(r.y + (r.h - h) * 0.5f), w, h};
}
engine::Vec2 Normalized(engine::Vec2 v) {
  const float len = v.Length();
  return len > 1e-6f ? v / len : engine::Vec2{};
}

}  // namespace

SDL_FRect WorldRenderer::ToView(const engine::Rect& r) const {
  return {r.x * sx_, viewHeight_ - (r.y + r.height) * sy_, r.width * sx_, r.height * sy_};
}

SDL_FPoint WorldRenderer::ToView(engine::Vec2 p) const {
  return {p.x * sx_, viewHeight_ - p.y * sy_};
}

void WorldRenderer::Draw(SDL_Renderer* renderer, const engine::World& world, const Letterbox& box) {
  r_ = renderer;
  counts_ = {};
  screen_ = engine::Camera::screenSize();
  const Letterbox::View& view = box.view();
  viewWidth_ = static_cast<float>(view.width);
  viewHeight_ = static_cast<float>(view.height);
  sx_ = viewWidth_ / screen_.x;
  sy_ = viewHeight_ / screen_.y;
  textures_.SetViewHeight(view.height);

  // 1. bars, then the background over the view only
  SDL_RenderSetViewport(r_, nullptr);
  SDL_RenderSetClipRect(r_, nullptr);
  // Only the bars: every pixel is written once, so the software renderer does not fill the
  // view twice.
  const SDL_Color bar = ToSdl(kBarColor);
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r_, bar.r, bar.g, bar.b, 255);
  const int ow = box.outputWidth(), oh = box.outputHeight();
  const SDL_Rect bars[4] = {{0, 0, view.x, oh},
                            {view.x + view.width, 0, ow - view.x - view.width, oh},
                            {view.x, 0, view.width, view.y},
                            {view.x, view.y + view.height, view.width, oh - view.y - view.height}};
  for (const SDL_Rect& b : bars)
    if (b.w > 0 && b.h > 0) SDL_RenderFillRect(r_, &b);
  const SDL_Rect viewRect{view.x, view.y, view.width, view.height};
  SDL_RenderSetViewport(r_, &viewRect);
  const SDL_Rect clip{0, 0, view.width, view.height};
  SDL_RenderSetClipRect(r_, &clip);
  const engine::Camera* cam = engine::Camera::main();
  const SDL_Color bg = ToSdl(cam ? cam->backgroundColor : engine::Camera{}.backgroundColor);
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r_, bg.r, bg.g, bg.b, 255);
  SDL_RenderFillRect(r_, nullptr);
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);

  // 2. the world, in drawing order
  items_.clear();
  canvases_.clear();
  uint32_t sequence = 0;
  for (const auto& o : world.objects())
    if (!o->parent()) Collect(*o, sequence);
  auto byOrder = [](const auto& a, const auto& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    return a.sequence < b.sequence;
  };
  if (cam) {
    std::sort(items_.begin(), items_.end(), byOrder);
    for (const Item& item : items_) {
      if (item.kind == Kind::Sprite)
        DrawSprite(*static_cast<const engine::SpriteRenderer*>(item.component), *cam);
      else
        DrawLine(*static_cast<const engine::LineRenderer*>(item.component), *cam);
    }
  } else if (!items_.empty() && !warnedNoCamera_) {
    warnedNoCamera_ = true;
    engine::Log::Warning(
        "WorldRenderer: the scene has sprites but no active camera, so only "
        "its UI is drawn; add an object tagged \"MainCamera\" with a Camera.");
  }

  // 3. the UI over it
  std::sort(canvases_.begin(), canvases_.end(), byOrder);
  for (const CanvasItem& c : canvases_) DrawCanvas(*c.canvas);

  SDL_RenderSetClipRect(r_, nullptr);
  SDL_RenderSetViewport(r_, nullptr);
  texts_.EndFrame();
}

void WorldRenderer::Collect(const engine::SceneObject& obj, uint32_t& sequence) {
  if (obj.destroyed() || !obj.activeInHierarchy()) return;
  for (const auto& comp : obj.components()) {
    const engine::Component* c = comp.get();
    if (c->destroyed()) continue;
    if (const auto* s = dynamic_cast<const engine::SpriteRenderer*>(c)) {
      if (s->visible())
        items_.push_back({s->sortingLayerOrder(), s->sortingOrder, sequence++, Kind::Sprite, s});
    } else if (const auto* l = dynamic_cast<const engine::LineRenderer*>(c)) {
      if (l->visible())
        items_.push_back({l->sortingLayerOrder(), l->sortingOrder, sequence++, Kind::Line, l});
    } else if (const auto* cv = dynamic_cast<const engine::Canvas*>(c)) {
      if (cv->enabled())
        canvases_.push_back({cv->sortingLayerOrder(), cv->sortingOrder, sequence++, cv});
    }
  }
  for (const engine::SceneObject* child : obj.children()) Collect(*child, sequence);
}

void WorldRenderer::DrawSprite(const engine::SpriteRenderer& s, const engine::Camera& cam) {
  engine::SpriteRenderer::Quad q = s.WorldQuad();
  if (visualOffset_ != 0.0f && s.object().CompareTag(tags::kObject))
    if (const auto* body = s.object().GetComponent<engine::Body>())
      q.center = q.center + body->velocity * visualOffset_;
  const float k = cam.worldUnitsPerPixel();
  if (!(k > 0.0f)) return;
  const engine::Vec2 c = cam.WorldToScreen(q.center);
  const engine::Vec2 half = q.halfSize / k;
  SDL_FRect dst = ToView(engine::Rect{c.x - half.x, c.y - half.y, half.x * 2, half.y * 2});
  if (dst.w < 0.01f || dst.h < 0.01f) return;  // too small to see
  // Mirrored looks are textures of their own (see TextureCache): a plain copy either way.
  const TextureCache::Sprite sprite =
      textures_.Get(s.sprite, dst.w, dst.h, q.mirroredX, q.mirroredY);
  if (!sprite.texture) return;
  // The pivot onto the position: a pivot of (0.5, 0.08) puts the feet there, so the picture's
  // centre is 0.42 of its height above it. Mirroring mirrors the pivot too.
  const engine::Vec2 pivot = sprite.meta->pivot;
  const float px = q.mirroredX ? 1.0f - pivot.x : pivot.x;
  const float py = q.mirroredY ? 1.0f - pivot.y : pivot.y;
  dst.x += (0.5f - px) * dst.w;
  dst.y -= (0.5f - py) * dst.h;
  if (dst.x > viewWidth_ || dst.y > viewHeight_ || dst.x + dst.w < 0 || dst.y + dst.h < 0)
    return;  // off the view
  Tint(sprite.texture, s.color);
  SDL_SetTextureBlendMode(sprite.texture, sprite.opaque && s.color.a >= 1.0f ? SDL_BLENDMODE_NONE
                                                                             : SDL_BLENDMODE_BLEND);
  const SDL_FRect at = Snapped(dst, sprite.width, sprite.height);
  SDL_RenderCopyF(r_, sprite.texture, nullptr, &at);
  ++counts_.sprites;
}

void WorldRenderer::DrawLine(const engine::LineRenderer& l, const engine::Camera& cam) {
  const size_t n = l.positionCount();
  const float k = cam.worldUnitsPerPixel();
  if (n < 2 || !(k > 0.0f)) return;
  // Where each point lies along the line, 0 at the first and 1 at the last, by length.
  along_.resize(n);
  float total = 0.0f;
  along_[0] = 0.0f;
  for (size_t i = 1; i < n; ++i) {
    total += (l.WorldPosition(i) - l.WorldPosition(i - 1)).Length();
    along_[i] = total;
  }
  for (size_t i = 0; i < n; ++i)
    along_[i] =
        total > 0.0f ? along_[i] / total : static_cast<float>(i) / static_cast<float>(n - 1);

  vertices_.clear();
  indices_.clear();
  auto screenOf = [&](size_t i) {
    const SDL_FPoint p = ToView(cam.WorldToScreen(l.WorldPosition(i)));
    return engine::Vec2{p.x, p.y};
  };
  engine::Vec2 lastNormal{0.0f, 1.0f};
  for (size_t i = 0; i < n; ++i) {
    const engine::Vec2 p = screenOf(i);
    const engine::Vec2 in = i > 0 ? Normalized(p - screenOf(i - 1)) : engine::Vec2{};
    const engine::Vec2 out = i + 1 < n ? Normalized(screenOf(i + 1) - p) : engine::Vec2{};
    engine::Vec2 dir = Normalized(in + out);
    if (dir == engine::Vec2{}) dir = out == engine::Vec2{} ? in : out;  // an end or a U-turn
    engine::Vec2 normal = dir == engine::Vec2{} ? lastNormal : engine::Vec2{-dir.y, dir.x};
    lastNormal = normal;
    const float halfWidth = l.WidthAt(along_[i]) / k * 0.5f * sx_;
    // A mitred joint keeps the strip's width across a corner; capped at twice the width so a
    // sharp corner does not spike.
    const engine::Vec2 seg = out == engine::Vec2{} ? in : out;
    const float cosine = std::fabs(normal.x * -seg.y + normal.y * seg.x);
    const float reach = halfWidth / std::max(cosine, 0.5f);
    const SDL_Color color = ToSdl(l.ColorAt(along_[i]));
    vertices_.push_back({{p.x + normal.x * reach, p.y + normal.y * reach}, color, {0, 0}});
    vertices_.push_back({{p.x - normal.x * reach, p.y - normal.y * reach}, color, {0, 0}});
    if (i + 1 < n) {
      const int v = static_cast<int>(i * 2);
      indices_.insert(indices_.end(), {v, v + 1, v + 2, v + 1, v + 3, v + 2});
    }
  }
  SDL_RenderGeometry(r_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()),
                     indices_.data(), static_cast<int>(indices_.size()));
  ++counts_.lines;
}

engine::Rect WorldRenderer::UiMap::Apply(const engine::Rect& r, bool& mirrorX,
                                         bool& mirrorY) const {
  float x0 = ax * r.x + bx, x1 = ax * (r.x + r.width) + bx;
  float y0 = ay * r.y + by, y1 = ay * (r.y + r.height) + by;
  mirrorX = x1 < x0;
  mirrorY = y1 < y0;
  if (mirrorX) std::swap(x0, x1);
  if (mirrorY) std::swap(y0, y1);
  return {x0, y0, x1 - x0, y1 - y0};
}

void WorldRenderer::DrawCanvas(const engine::Canvas& canvas) {
  ++counts_.canvases;
  DrawUiNode(canvas.object(), canvas, Role::Plain, 1.0f, UiMap{});
}

void WorldRenderer::FillRect(const engine::Rect& screenRect, engine::Color color) {
  if (!(color.a > 0.0f)) return;
  const SDL_Color c = ToSdl(color);
  SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, c.a);
  const SDL_FRect dst = ToView(screenRect);
  SDL_RenderFillRectF(r_, &dst);
}

void WorldRenderer::DrawUiNode(const engine::SceneObject& obj, const engine::Canvas& canvas,
                               Role role, float share, UiMap map) {
  if (obj.destroyed() || !obj.activeInHierarchy()) return;
  if (const auto* own = obj.GetComponent<engine::Canvas>(); own && own != &canvas)
    return;  // a canvas of its own draws in its own turn
  const float scale = canvas.ScaleFactor(screen_);
  const auto* rt = obj.GetComponent<engine::RectTransform>();
  const auto* control = obj.GetComponent<engine::UiControl>();
  const auto* slider = dynamic_cast<const engine::Slider*>(control);
  const auto* toggle = dynamic_cast<const engine::Toggle*>(control);
  SDL_Rect outerClip{};  // the clip to put back after a scroll area's content
  bool clipped = false;
  if (rt) {
    // The layout rectangle in screen pixels, before any scale.
    const engine::Rect laid = Scaled(rt->CanvasRect(canvas.CanvasSize(screen_)), scale);
    if (role == Role::SliderHandle && obj.parent()) {
      // Moves the handle (and everything under it) so its centre sits at the value.
      const auto* bar = obj.parent()->GetComponent<engine::Slider>();
      const auto* barRt = obj.parent()->GetComponent<engine::RectTransform>();
      if (bar && barRt) {
        const engine::Rect b = Scaled(barRt->CanvasRect(canvas.CanvasSize(screen_)), scale);
        map.bx += map.ax * (b.x + b.width * bar->normalizedValue() - laid.center().x);
      }
    }
    // Its own scale, about its pivot (as placed so far), for it and its subtree.
    const engine::Vec2 k = obj.localScale();
    if (!(k == engine::Vec2{1.0f, 1.0f})) {
      const float qx = map.ax * (laid.x + rt->pivot.x * laid.width) + map.bx;
      const float qy = map.ay * (laid.y + rt->pivot.y * laid.height) + map.by;
      map = {k.x * map.ax, k.x * map.bx + qx * (1.0f - k.x), k.y * map.ay,
             k.y * map.by + qy * (1.0f - k.y)};
    }
    bool mirrorX = false, mirrorY = false;
    const engine::Rect rect = map.Apply(laid, mirrorX, mirrorY);

    const bool isControlTarget = control && control->isLive();
    const engine::Color tint = isControlTarget ? control->TintColor() : engine::Color::White();
    if (const auto* image = obj.GetComponent<engine::Image>(); image && image->enabled())
      DrawImage(*image, rect, tint, role == Role::SliderFill ? share : 1.0f, scale, mirrorX,
                mirrorY);
    if (slider && slider->isLive() && !obj.FindChild("Fill")) {
      const float inset = rect.height * 0.2f;
      FillRect({rect.x + inset, rect.y + inset,
                std::max(0.0f, (rect.width - inset * 2) * slider->normalizedValue()),
                rect.height - inset * 2},
               kDefaultFill);
    }
    if (toggle && toggle->isLive() && toggle->isOn() && !obj.FindChild("Checkmark")) {
      const float inset = std::min(rect.width, rect.height) * 0.25f;
      FillRect({rect.x + inset, rect.y + inset, rect.width - inset * 2, rect.height - inset * 2},
               kDefaultCheck);
    }
    if (const auto* text = obj.GetComponent<engine::Text>(); text && text->enabled())
      DrawText(*text, rect, scale * std::fabs(map.ay));
    // A scroll area shows its content only inside its own rectangle (the shop's entries
    // scrolled past the list's edges); the hit test cuts presses the same way.
    if (const auto* area = obj.GetComponent<engine::ScrollArea>(); area && area->enabled()) {
      SDL_RenderGetClipRect(r_, &outerClip);
      const SDL_FRect v = ToView(rect);
      const int x0 = static_cast<int>(std::floor(v.x)), y0 = static_cast<int>(std::floor(v.y));
      const SDL_Rect own{x0, y0, static_cast<int>(std::ceil(v.x + v.w)) - x0,
                         static_cast<int>(std::ceil(v.y + v.h)) - y0};
      SDL_Rect inside;
      if (!SDL_IntersectRect(&outerClip, &own, &inside)) return;  // nothing of it in view
      SDL_RenderSetClipRect(r_, &inside);
      clipped = true;
    }
  }
  for (const engine::SceneObject* child : obj.children()) {
    Role childRole = Role::Plain;
    float childShare = 1.0f;
    if (slider) {
      if (child->name() == "Fill") {
        childRole = Role::SliderFill;
        childShare = slider->normalizedValue();
      } else if (child->name() == "Handle") {
        childRole = Role::SliderHandle;
      }
    } else if (toggle && child->name() == "Checkmark" && !toggle->isOn()) {
      continue;
    }
    DrawUiNode(*child, canvas, childRole, childShare, map);
  }
  if (clipped) SDL_RenderSetClipRect(r_, &outerClip);
}

void WorldRenderer::DrawImage(const engine::Image& image, const engine::Rect& screenRect,
                              engine::Color tint, float share, float canvasScale, bool mirrorX,
                              bool mirrorY) {
  const engine::Color color = Multiply(image.color, tint);
  share *= image.clampedFillAmount();
  if (!(color.a > 0.0f) || !(share > 0.0f)) return;
  engine::Rect r = screenRect;
  if (image.sprite.empty()) {
    r.width *= share;
    FillRect(r, color);
    ++counts_.images;
    return;
  }
  const TextureCache::Meta& meta = textures_.Info(image.sprite);
  if (meta.sliced && !image.preserveAspect) {
    // A share shrinks the whole picture, rounded ends and all: a bar at 30 % is a short bar.
    if (mirrorX) r.x += r.width * (1.0f - share);
    r.width *= share;
    DrawSliced(image, r, color, canvasScale, mirrorX, mirrorY);
    return;
  }
  if (image.preserveAspect && meta.aspect > 0.0f && r.height > 0.0f) {
    // Fit inside the rectangle, centred: a 2:1 sprite in a 100 x 100 rect is 100 x 50.
    const float rectAspect = r.width / r.height;
    if (meta.aspect > rectAspect) {
      const float h = r.width / meta.aspect;
      r.y += (r.height - h) * 0.5f;
      r.height = h;
    } else {
      const float w = r.height * meta.aspect;
      r.x += (r.width - w) * 0.5f;
      r.width = w;
    }
  }
  const SDL_FRect whole = ToView(r);
  const TextureCache::Sprite sprite =
      textures_.Get(image.sprite, whole.w, whole.h, mirrorX, mirrorY);
  if (!sprite.texture) return;
  // The whole picture at its raster's size, then its left share of it (the right share of a
  // mirrored one's texture, which is its own left).
  SDL_FRect dst = Snapped(whole, sprite.width, sprite.height);
  const int srcW =
      std::max(1, static_cast<int>(std::lround(static_cast<float>(sprite.width) * share)));
  const SDL_Rect src{mirrorX ? sprite.width - srcW : 0, 0, srcW, sprite.height};
  const float shown =
      dst.w == static_cast<float>(sprite.width) ? static_cast<float>(srcW) : dst.w * share;
  if (mirrorX) dst.x += dst.w - shown;
  dst.w = shown;
  Tint(sprite.texture, color);
  SDL_SetTextureBlendMode(
      sprite.texture, sprite.opaque && color.a >= 1.0f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_RenderCopyF(r_, sprite.texture, &src, &dst);
  ++counts_.images;
}

void WorldRenderer::DrawSliced(const engine::Image& image, const engine::Rect& screenRect,
                               engine::Color color, float canvasScale, bool mirrorX, bool mirrorY) {
  const TextureCache::Meta& meta = textures_.Info(image.sprite);
  // The picture at its natural size: the borders are drawn from it one to one.
  const float natW = meta.size.x * kCanvasPixelsPerUnit * canvasScale * sx_;
  const float natH = meta.size.y * kCanvasPixelsPerUnit * canvasScale * sy_;
  const TextureCache::Sprite sprite = textures_.Get(image.sprite, natW, natH, mirrorX, mirrorY);
  if (!sprite.texture) return;
  const SDL_FRect box = ToView(screenRect);
  if (box.w <= 0.0f || box.h <= 0.0f) return;
  // Borders in view pixels, shrunk together when the rectangle is narrower than both.
  float l = (mirrorX ? meta.right : meta.left) * natW;
  float rr = (mirrorX ? meta.left : meta.right) * natW;
  float t = (mirrorY ? meta.bottom : meta.top) * natH;
  float b = (mirrorY ? meta.top : meta.bottom) * natH;
  if (l + rr > box.w) {
    const float f = box.w / (l + rr);
    l *= f;
    rr *= f;
  }
  if (t + b > box.h) {
    const float f = box.h / (t + b);
    t *= f;
    b *= f;
  }
  const float sw = static_cast<float>(sprite.width), sh = static_cast<float>(sprite.height);
  const int sx[4] = {
      0, static_cast<int>(std::lround((mirrorX ? meta.right : meta.left) * sw)),
      static_cast<int>(std::lround((1.0f - (mirrorX ? meta.left : meta.right)) * sw)),
      sprite.width};
  const int sy[4] = {
      0, static_cast<int>(std::lround((mirrorY ? meta.bottom : meta.top) * sh)),
      static_cast<int>(std::lround((1.0f - (mirrorY ? meta.top : meta.bottom)) * sh)),
      sprite.height};
  // Whole-pixel edges, so neighbouring pieces meet without a seam.
  const float dx[4] = {std::round(box.x), std::round(box.x + l), std::round(box.x + box.w - rr),
                       std::round(box.x + box.w)};
  const float dy[4] = {std::round(box.y), std::round(box.y + t), std::round(box.y + box.h - b),
                       std::round(box.y + box.h)};
  Tint(sprite.texture, color);
  SDL_SetTextureBlendMode(sprite.texture, SDL_BLENDMODE_BLEND);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const SDL_Rect src{sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
      const SDL_FRect dst{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
      if (src.w <= 0 || src.h <= 0 || dst.w <= 0.0f || dst.h <= 0.0f) continue;
      SDL_RenderCopyF(r_, sprite.texture, &src, &dst);
    }
  }
  ++counts_.images;
}

void WorldRenderer::DrawText(const engine::Text& text, const engine::Rect& screenRect,
                             float canvasScale) {
  if (!(text.color.a > 0.0f) || text.text.empty()) return;
  const int px = std::max(
      1, static_cast<int>(std::lround(static_cast<float>(text.fontSize) * canvasScale * sy_)));
  const TextCache::Rendered t = texts_.Get(text, px);
  if (!t.texture) return;
  const SDL_FRect box = ToView(screenRect);
  const float w = static_cast<float>(t.width), h = static_cast<float>(t.height);
  float x = box.x + (box.w - w) * 0.5f;
  float y = box.y + (box.h - h) * 0.5f;
  using A = engine::TextAlignment;
  switch (text.alignment) {
    case A::TopLeft:
    case A::Left:
    case A::BottomLeft:
      x = box.x;
      break;
    case A::TopRight:
    case A::Right:
    case A::BottomRight:
      x = box.x + box.w - w;
      break;
    default:
      break;
  }
  switch (text.alignment) {
    case A::TopLeft:
    case A::Top:
    case A::TopRight:
      y = box.y;
      break;
    case A::BottomLeft:
    case A::Bottom:
    case A::BottomRight:
      y = box.y + box.h - h;
      break;
    default:
      break;
  }
  // Whole pixels keep the glyphs crisp.
  const SDL_FRect dst{std::round(x), std::round(y), w, h};
  Tint(t.texture, text.color);
  SDL_RenderCopyF(r_, t.texture, nullptr, &dst);
  ++counts_.texts;
}

}  // namespace desktop
