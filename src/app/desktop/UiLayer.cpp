// Drawing the UI's canvases and widgets (see UiLayer.h).
#include "app/desktop/UiLayer.h"

#include <algorithm>
#include <cmath>

#include "app/desktop/TextCache.h"
#include "app/desktop/TextureCache.h"
#include "engine/SceneObject.h"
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
// Multiplies channel by channel, so a white tint leaves the colour as it is and alphas combine:
// 0.5 times 0.5 gives 0.25.
engine::Color Multiply(engine::Color a, engine::Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
// Scales the position as well as the size, which turns canvas units into screen pixels measured
// from the same origin.
engine::Rect Scaled(const engine::Rect& r, float k) {
  return {r.x * k, r.y * k, r.width * k, r.height * k};
}
}  // namespace

// Resets what belongs to one frame. hideBefore_ goes back to 0 so that a Draw without FindCover
// hides nothing; warmAllowed_ and coveredBefore_ are left alone because they carry over from
// earlier steps and frames.
void UiLayer::Begin() {
  canvases_.clear();
  sorted_ = false;
  hideBefore_ = 0;
  placed_.clear();
  images_ = 0;
  textsDrawn_ = 0;
  canvasesDrawn_ = 0;
}

// Copies the sort keys but keeps a pointer, so the canvas must stay alive until Draw is done.
// Every Add has to come before FindCover or Draw: Sort runs once a frame and would leave a later
// canvas at the end.
void UiLayer::Add(const engine::Canvas& canvas, uint32_t sequence) {
  canvases_.push_back({canvas.sortingLayerOrder(), canvas.sortingOrder, sequence, &canvas});
}

// FindCover and Draw both call this, and the second call returns at once. The sequence settles
// ties because std::sort does not keep equal items in their order.
void UiLayer::Sort() {
  if (sorted_) return;
  std::sort(canvases_.begin(), canvases_.end(), [](const CanvasItem& a, const CanvasItem& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    return a.sequence < b.sequence;
  });
  sorted_ = true;
}

// Walks the canvases once without drawing, so that DrawImage can list the candidates, then tests
// them from the top down. The step numbers it finds hold in Draw only if the canvases, their
// widgets and the context stay the same in between.
bool UiLayer::FindCover(const DrawContext& ctx) {
  ctx_ = ctx;
  Sort();
  candidates_.clear();
  finding_ = true;
  step_ = 0;
  clips_ = 0;
  for (const CanvasItem& c : canvases_) DrawCanvas(*c.canvas);
  finding_ = false;
  // The dry walk went through DrawCanvas and counted there; without this reset Draw would count
  // each canvas twice.
  canvasesDrawn_ = 0;
  hideBefore_ = 0;
  // The topmost first: the first that proves opaque hides the rest. A candidate tried here
  // shows anyway (nothing above it covers it), so its raster is not wasted.
  for (auto it = candidates_.rbegin(); it != candidates_.rend(); ++it) {
    // A plain rectangle needs no raster to check: DrawImage listed it after testing its alpha, its
    // share and its exact rectangle.
    if (!it->image) {
      // Steps below this number are hidden and the cover itself is still drawn: with a cover at
      // step 12, steps 0 to 11 are hidden and drawing starts at 12.
      hideBefore_ = it->step;
      break;
    }
    const TextureCache::Sprite sprite =
        textures_.Get(it->image->sprite, it->whole.w, it->whole.h, it->mirrorX, it->mirrorY);
    // The raster may differ from the size asked for, so coverage is tested again on the rectangle
    // that will really be drawn, and opacity is known only now.
    if (sprite.texture && sprite.opaque &&
        Covers(DrawContext::Snapped(it->whole, sprite.width, sprite.height))) {
      hideBefore_ = it->step;
      break;
    }
  }
  // Warming starts the frame after a cover first shows: that first frame makes only what shows.
  const bool covered = hideBefore_ > 0;
  warmAllowed_ = covered && coveredBefore_;
  // Stored after warmAllowed_ is worked out, which needs the value of the frame before.
  coveredBefore_ = covered;
  return covered;
}

// Takes view pixels. Touching the edges is enough: in a 540 x 960 view, a rectangle at 0, 0 of 540
// x 960 covers it, and one starting at x = 0.5 does not.
bool UiLayer::Covers(const SDL_FRect& r) const {
  return clips_ == 0 && r.x <= 0.0f && r.y <= 0.0f && r.x + r.w >= ctx_.viewWidth &&
         r.y + r.h >= ctx_.viewHeight;
}

// The number is used up in every mode, before the mode is looked at. A caller must therefore reach
// this call under the same conditions in both walks; one extra or missing call would shift the
// numbers of all later items.
UiLayer::Step UiLayer::NextStep() {
  const int step = step_++;
  if (finding_) return Step::Skip;
  return step < hideBefore_ ? Step::Warm : Step::Draw;
}

// A rise in the raster count is the sign that work was done. A picture already in the cache leaves
// warmed_ false, so the next hidden item gets its turn in the same frame.
void UiLayer::WarmPicture(std::string_view id, float w, float h, bool mirrorX, bool mirrorY) {
  if (warmed_) return;
  const int before = textures_.rasterCount();
  textures_.Get(id, w, h, mirrorX, mirrorY);
  warmed_ = textures_.rasterCount() != before;
}

void UiLayer::Draw(const DrawContext& ctx) {
  ctx_ = ctx;
  Sort();
  step_ = 0;
  clips_ = 0;
  // Starting as true makes WarmPicture and DrawText treat the frame's one warming as already
  // spent. The permission is then cleared, so each one has to come from a new FindCover.
  warmed_ = !warmAllowed_;
  warmAllowed_ = false;
  for (const CanvasItem& c : canvases_) DrawCanvas(*c.canvas);
}

// Maps both edges and puts them back in order, so the result has no negative size and the flip is
// reported apart. With ax = -1 and bx = 200, x 50 to 150 maps to 150 and 50: mirrored, x = 50,
// width 100.
engine::Rect UiLayer::UiMap::Apply(const engine::Rect& r, bool& mirrorX, bool& mirrorY) const {
  float x0 = ax * r.x + bx, x1 = ax * (r.x + r.width) + bx;
  float y0 = ay * r.y + by, y1 = ay * (r.y + r.height) + by;
  mirrorX = x1 < x0;
  mirrorY = y1 < y0;
  if (mirrorX) std::swap(x0, x1);
  if (mirrorY) std::swap(y0, y1);
  return {x0, y0, x1 - x0, y1 - y0};
}

void UiLayer::DrawCanvas(const engine::Canvas& canvas) {
  ++canvasesDrawn_;
  DrawUiNode(canvas.object(), canvas, Role::Plain, 1.0f, UiMap{}, Holder{});
}

void UiLayer::FillRect(const engine::Rect& screenRect, engine::Color color) {
  // Written as a negated test so that a NaN alpha is left out too.
  if (!(color.a > 0.0f)) return;
  const SDL_Color c = DrawContext::ToSdl(color);
  SDL_SetRenderDrawColor(ctx_.renderer, c.r, c.g, c.b, c.a);
  const SDL_FRect dst = ctx_.ToView(screenRect);
  ctx_.Fill(dst);
}

// Draws one object and then its children. The map and the holder are passed by value, so what a
// node changes reaches its own subtree and not its siblings. The role and share describe this node
// alone; children get theirs from the loop below.
void UiLayer::DrawUiNode(const engine::SceneObject& obj, const engine::Canvas& canvas, Role role,
                         float share, UiMap map, Holder holder) {
  if (obj.destroyed() || !obj.activeInHierarchy()) return;
  if (const auto* own = obj.GetComponent<engine::Canvas>(); own && own != &canvas)
    return;  // a canvas of its own draws in its own turn
  const float scale = canvas.ScaleFactor(ctx_.screen);
  const auto* rt = obj.GetComponent<engine::RectTransform>();
  // With no control on the object both casts below give null, so the slider and toggle branches
  // are skipped.
  const auto* control = obj.GetComponent<engine::UiControl>();
  const auto* slider = dynamic_cast<const engine::Slider*>(control);
  const auto* toggle = dynamic_cast<const engine::Toggle*>(control);
  SDL_Rect outerClip{};  // the clip to put back after a scroll area's content
  bool clipped = false;
  if (rt) {
    // The layout rectangle in screen pixels, before any scale.
    const engine::Rect laid = Scaled(rt->CanvasRect(canvas.CanvasSize(ctx_.screen)), scale);
    if (role == Role::SliderHandle && obj.parent()) {
      // Moves the handle (and everything under it) so its centre sits at the value.
      const auto* bar = obj.parent()->GetComponent<engine::Slider>();
      const auto* barRt = obj.parent()->GetComponent<engine::RectTransform>();
      if (bar && barRt) {
        const engine::Rect b = Scaled(barRt->CanvasRect(canvas.CanvasSize(ctx_.screen)), scale);
        // The shift is multiplied by ax so that it follows the scales above. A bar from x = 100,
        // 200 wide, at 0.25 puts the centre at 150; a handle laid out with its centre at 200 moves
        // by -50. This comes before the object's own scale, so the pivot below moves along.
        map.bx += map.ax * (b.x + b.width * bar->normalizedValue() - laid.center().x);
      }
    }
    // Its own scale, about its pivot (as placed so far), for it and its subtree.
    const engine::Vec2 k = obj.localScale();
    if (!(k == engine::Vec2{1.0f, 1.0f})) {
      const float qx = map.ax * (laid.x + rt->pivot.x * laid.width) + map.bx;
      const float qy = map.ay * (laid.y + rt->pivot.y * laid.height) + map.by;
      // Keeps the pivot where it is: scale 2 about 100 on an unscaled map gives ax = 2 and bx =
      // -100, and 100 still lands on 100.
      map = {k.x * map.ax, k.x * map.bx + qx * (1.0f - k.x), k.y * map.ay,
             k.y * map.by + qy * (1.0f - k.y)};
    }
    bool mirrorX = false, mirrorY = false;
    const engine::Rect rect = map.Apply(laid, mirrorX, mirrorY);

    // A control that is not live gives no tint, and white leaves the image's own colour.
    const bool isControlTarget = control && control->isLive();
    const engine::Color tint = isControlTarget ? control->TintColor() : engine::Color::White();
    if (const auto* image = obj.GetComponent<engine::Image>(); image && image->enabled()) {
      DrawImage(*image, rect, tint, role == Role::SliderFill ? share : 1.0f, scale, mirrorX,
                mirrorY);
      // A fully transparent image does not become the holder, so texts below it still report the
      // picture further up. Set before the text is drawn, so a label on the same object sits in
      // this picture.
      if (image->color.a * tint.a > 0.0f) holder = {&obj, ctx_.ToView(rect)};
    }
    // NextStep stands last, so a step is counted only when the bar would show. Nothing is done for
    // a hidden bar, as a plain fill has no texture to warm. A 200 x 20 slider at 0.5 has an inset
    // of 4 and a bar of 96 x 12.
    if (slider && slider->isLive() && !obj.FindChild("Fill") && NextStep() == Step::Draw) {
      const float inset = rect.height * 0.2f;
      FillRect({rect.x + inset, rect.y + inset,
                std::max(0.0f, (rect.width - inset * 2) * slider->normalizedValue()),
                rect.height - inset * 2},
               kDefaultFill);
    }
    // The inset is a quarter of the shorter side: a 40 x 40 toggle gets a 20 x 20 mark in its
    // middle.
    if (toggle && toggle->isLive() && toggle->isOn() && !obj.FindChild("Checkmark") &&
        NextStep() == Step::Draw) {
      const float inset = std::min(rect.width, rect.height) * 0.25f;
      FillRect({rect.x + inset, rect.y + inset, rect.width - inset * 2, rect.height - inset * 2},
               kDefaultCheck);
    }
    if (const auto* text = obj.GetComponent<engine::Text>(); text && text->enabled())
      DrawText(*text, rect, scale, map, holder);
    // A scroll area shows its content only inside its own rectangle (the shop's entries
    // scrolled past the list's edges); the hit test cuts presses the same way.
    if (const auto* area = obj.GetComponent<engine::ScrollArea>(); area && area->enabled()) {
      // The clip is set in the dry walk too, so both walks leave out the same areas and count the
      // same steps. A clip must already be on when the walk starts: with clipping off SDL reports
      // an empty rectangle, and the area's content would be skipped.
      SDL_RenderGetClipRect(ctx_.renderer, &outerClip);
      const SDL_FRect v = ctx_.ToView(rect);
      const int x0 = static_cast<int>(std::floor(v.x)), y0 = static_cast<int>(std::floor(v.y));
      // Rounded outwards so that partly covered edge pixels stay visible: 10.4 to 30.6 becomes 10
      // to 31.
      const SDL_Rect own{x0, y0, static_cast<int>(std::ceil(v.x + v.w)) - x0,
                         static_cast<int>(std::ceil(v.y + v.h)) - y0};
      SDL_Rect inside;
      // Intersecting with the outer clip keeps a nested area inside its parent's. Returning here
      // is balanced, since neither the clip nor clips_ has changed yet.
      if (!SDL_IntersectRect(&outerClip, &own, &inside)) return;  // nothing of it in view
      SDL_RenderSetClipRect(ctx_.renderer, &inside);
      clipped = true;
      ++clips_;
    }
  }
  for (const engine::SceneObject* child : obj.children()) {
    Role childRole = Role::Plain;
    float childShare = 1.0f;
    if (slider) {
      // The special names count for direct children of the control; deeper objects with these
      // names are drawn as plain ones.
      if (child->name() == "Fill") {
        childRole = Role::SliderFill;
        childShare = slider->normalizedValue();
      } else if (child->name() == "Handle") {
        childRole = Role::SliderHandle;
      }
    } else if (toggle && child->name() == "Checkmark" && !toggle->isOn()) {
      continue;
    }
    DrawUiNode(*child, canvas, childRole, childShare, map, holder);
  }
  if (clipped) {
    SDL_RenderSetClipRect(ctx_.renderer, &outerClip);
    --clips_;
  }
}

void UiLayer::DrawImage(const engine::Image& image, const engine::Rect& screenRect,
                        engine::Color tint, float share, float canvasScale, bool mirrorX,
                        bool mirrorY) {
  // Taken before any return, so an invisible image uses up a number as well.
  const Step step = NextStep();
  const engine::Color color = Multiply(image.color, tint);
  // The slider's share and the image's own fill multiply: half of a half shows a quarter.
  share *= image.clampedFillAmount();
  if (!(color.a > 0.0f) || !(share > 0.0f)) return;
  const bool whole = color.a >= 1.0f && share >= 1.0f;
  engine::Rect r = screenRect;
  if (image.sprite.empty()) {
    r.width *= share;
    // NextStep has already moved on, so this image's own number is step_ - 1.
    if (step == Step::Skip && whole && Covers(ctx_.ToView(r)))
      candidates_.push_back({step_ - 1, nullptr, ctx_.ToView(r), false, false});
    if (step != Step::Draw) return;
    FillRect(r, color);
    ++images_;
    return;
  }
  const TextureCache::Meta& meta = textures_.Info(image.sprite);
  if (meta.sliced && !image.preserveAspect) {
    // A share shrinks the whole picture, rounded ends and all: a bar at 30 % is a short bar.
    if (mirrorX) r.x += r.width * (1.0f - share);
    r.width *= share;
    if (step == Step::Skip) return;  // drawn blended: never a cover
    DrawSliced(image, r, color, canvasScale, mirrorX, mirrorY, step == Step::Warm);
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
      // The narrow case: an aspect of 0.5 in a 100 x 100 rectangle gives 50 x 100, moved right by
      // 25.
      const float w = r.height * meta.aspect;
      r.x += (r.width - w) * 0.5f;
      r.width = w;
    }
  }
  const SDL_FRect placed = ctx_.ToView(r);
  if (step == Step::Skip) {
    // Rounded to whole pixels it may still reach the edges: checked again once it is made.
    const SDL_FRect grown{placed.x - 1.0f, placed.y - 1.0f, placed.w + 2.0f, placed.h + 2.0f};
    if (whole && Covers(grown))
      candidates_.push_back({step_ - 1, &image, placed, mirrorX, mirrorY});
    return;
  }
  // Asks for the same size and mirroring as the draw below, so the raster made now is the one
  // wanted when the cover goes.
  if (step == Step::Warm) return WarmPicture(image.sprite, placed.w, placed.h, mirrorX, mirrorY);
  const TextureCache::Sprite sprite =
      textures_.Get(image.sprite, placed.w, placed.h, mirrorX, mirrorY);
  if (!sprite.texture) return;
  // The whole picture at its raster's size, then its left share of it (the right share of a
  // mirrored one's texture, which is its own left).
  SDL_FRect dst = DrawContext::Snapped(placed, sprite.width, sprite.height);
  // At least one pixel column, so a very small share still shows a sliver and the source is not
  // empty.
  const int srcW =
      std::max(1, static_cast<int>(std::lround(static_cast<float>(sprite.width) * share)));
  const SDL_Rect src{mirrorX ? sprite.width - srcW : 0, 0, srcW, sprite.height};
  // At the raster's own width the target is exactly as wide as the source columns, which keeps the
  // copy unscaled; otherwise the share is taken of the scaled width.
  const float shown =
      dst.w == static_cast<float>(sprite.width) ? static_cast<float>(srcW) : dst.w * share;
  if (mirrorX) dst.x += dst.w - shown;
  dst.w = shown;
  DrawContext::Tint(sprite.texture, color);
  // Set on each draw because images of different alpha can share one cached texture, and the mode
  // stays on the texture.
  SDL_SetTextureBlendMode(
      sprite.texture, sprite.opaque && color.a >= 1.0f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  ctx_.Copy(sprite.texture, &src, dst);
  ++images_;
}

void UiLayer::DrawSliced(const engine::Image& image, const engine::Rect& screenRect,
                         engine::Color color, float canvasScale, bool mirrorX, bool mirrorY,
                         bool hidden) {
  const TextureCache::Meta& meta = textures_.Info(image.sprite);
  // The picture at its natural size: the borders are drawn from it one to one.
  const float natW = meta.size.x * kCanvasPixelsPerUnit * canvasScale * ctx_.sx;
  const float natH = meta.size.y * kCanvasPixelsPerUnit * canvasScale * ctx_.sy;
  // The size asked for comes from the manifest and the canvas scale, not from the rectangle, so a
  // bar that grows or shrinks keeps using one raster.
  if (hidden) return WarmPicture(image.sprite, natW, natH, mirrorX, mirrorY);
  const TextureCache::Sprite sprite = textures_.Get(image.sprite, natW, natH, mirrorX, mirrorY);
  if (!sprite.texture) return;
  const SDL_FRect box = ctx_.ToView(screenRect);
  if (box.w <= 0.0f || box.h <= 0.0f) return;
  // Borders in view pixels, shrunk together when the rectangle is narrower than both.
  float l = (mirrorX ? meta.right : meta.left) * natW;
  // The texture is already flipped, so the borders swap sides with it.
  float rr = (mirrorX ? meta.left : meta.right) * natW;
  float t = (mirrorY ? meta.bottom : meta.top) * natH;
  float b = (mirrorY ? meta.top : meta.bottom) * natH;
  // Without this the middle column would get a negative width. Borders of 48 and 48 in a box 48
  // wide are halved to 24 each; the height is treated on its own in the same way.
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
  // Source cuts use the raster's real size, which may differ from the natural size asked for. With
  // both borders at 0.1875 and a raster 256 wide, the cuts are 0, 48, 208 and 256.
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
  DrawContext::Tint(sprite.texture, color);
  SDL_SetTextureBlendMode(sprite.texture, SDL_BLENDMODE_BLEND);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const SDL_Rect src{sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
      const SDL_FRect dst{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
      // A border of zero or a middle squeezed away leaves an empty piece, which is skipped.
      if (src.w <= 0 || src.h <= 0 || dst.w <= 0.0f || dst.h <= 0.0f) continue;
      ctx_.Copy(sprite.texture, &src, dst);
    }
  }
  ++images_;
}

void UiLayer::DrawText(const engine::Text& text, const engine::Rect& screenRect, float canvasScale,
                       const UiMap& map, const Holder& holder) {
  const Step step = NextStep();
  if (step == Step::Skip || !(text.color.a > 0.0f) || text.text.empty()) return;
  // The fit is worked out on the rectangle as laid out, before an animation's scale.
  const float kx = std::fabs(map.ax), ky = std::fabs(map.ay);
  // Also guards the divisions below. The scales are taken without their sign, so text in a
  // mirrored subtree moves with its box but is not flipped.
  if (kx < 1e-3f || ky < 1e-3f) return;  // scaled to nothing
  auto size = [&](int canvasPixels) {
    return std::max(
        1, static_cast<int>(std::lround(static_cast<float>(canvasPixels) * canvasScale * ctx_.sy)));
  };
  // Divides the animation's scale out again: a box 300 wide at a scale of 1.5 is fitted as 200, so
  // a pulse does not change the box the text is fitted to. The vertical scale goes to the cache
  // separately.
  const float boxW = screenRect.width / kx * ctx_.sx, boxH = screenRect.height / ky * ctx_.sy;
  const int px = size(text.fontSize), minPx = size(text.MinFontSize());
  if (step == Step::Warm) {
    if (warmed_) return;
    // Works like WarmPicture and shares its one turn per frame, with the text cache's render count
    // as the sign of new work.
    const uint64_t before = texts_.renderCount();
    texts_.Get(text, px, minPx, boxW, boxH, ky);
    warmed_ = texts_.renderCount() != before;
    return;
  }
  const TextCache::Rendered t = texts_.Get(text, px, minPx, boxW, boxH, ky);
  if (!t.texture) return;
  const SDL_FRect box = ctx_.ToView(screenRect);
  const float w = static_cast<float>(t.width), h = static_cast<float>(t.height);
  // Centred unless a case below says otherwise. A text wider than its box sticks out equally on
  // both sides: 120 in 100 starts 10 to the left.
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
  DrawContext::Tint(t.texture, text.color);
  ctx_.Copy(t.texture, nullptr, dst);
  ++textsDrawn_;
  // Takes a copy, so the rectangle used for drawing keeps its view coordinates.
  auto inWindow = [&](SDL_FRect r) {
    r.x += ctx_.originX;
    r.y += ctx_.originY;
    return r;
  };
  // Reached by drawn texts alone; hidden, empty and fully transparent ones have returned above and
  // are not listed.
  placed_.push_back({&text, inWindow(dst), holder.object,
                     holder.object ? inWindow(holder.box) : SDL_FRect{}, t.fits});
}

}  // namespace desktop
