#include "app/desktop/WorldRenderer.h"

#include "app/desktop/TextCache.h"
#include "app/desktop/TextureCache.h"
#include "engine/Camera.h"
#include "engine/LineRenderer.h"
#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"

namespace desktop {

void WorldRenderer::Draw(SDL_Renderer* renderer, const engine::World& world, const Letterbox& box) {
  Pass(renderer, world, box, nullptr);
  texts_.EndFrame();
}

bool WorldRenderer::DrawIfChanged(SDL_Renderer* renderer, const engine::World& world,
                                  const Letterbox& box, bool always) {
  // A looking pass walks the world as a drawing pass would and notes every draw; only when
  // that differs from the last frame drawn does the drawing pass run. The textures the
  // caches made count too: one made at a freed one's address would otherwise look the same.
  DrawDigest digest;
  Pass(renderer, world, box, &digest);
  int outputWidth = 0, outputHeight = 0;
  SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
  digest.Add(outputWidth);
  digest.Add(outputHeight);
  digest.Add(textures_.rasterCount());
  digest.Add(texts_.renderCount());
  const bool changed = always || !drawn_ || digest.value() != lastDigest_;
  if (changed) {
    Pass(renderer, world, box, nullptr);
    lastDigest_ = digest.value();
    drawn_ = true;
  }
  texts_.EndFrame();
  return changed;
}

void WorldRenderer::Pass(SDL_Renderer* renderer, const engine::World& world, const Letterbox& box,
                         DrawDigest* digest) {
  SDL_Renderer* r = renderer;
  DrawContext ctx;
  ctx.renderer = renderer;
  ctx.digest = digest;
  ctx.screen = engine::Camera::screenSize();
  const Letterbox::View& view = box.view();
  ctx.viewWidth = static_cast<float>(view.width);
  ctx.viewHeight = static_cast<float>(view.height);
  ctx.sx = ctx.viewWidth / ctx.screen.x;
  ctx.sy = ctx.viewHeight / ctx.screen.y;
  ctx.originX = static_cast<float>(view.x);
  ctx.originY = static_cast<float>(view.y);
  textures_.SetViewHeight(view.height);

  // 1. bars, then the background over the view only
  SDL_RenderSetViewport(r, nullptr);
  SDL_RenderSetClipRect(r, nullptr);
  // Only the bars: every pixel is written once, so the software renderer does not fill the
  // view twice.
  const SDL_Color bar = DrawContext::ToSdl(kBarColor);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, bar.r, bar.g, bar.b, 255);
  const int ow = box.outputWidth(), oh = box.outputHeight();
  const SDL_Rect bars[4] = {{0, 0, view.x, oh},
                            {view.x + view.width, 0, ow - view.x - view.width, oh},
                            {view.x, 0, view.width, view.y},
                            {view.x, view.y + view.height, view.width, oh - view.y - view.height}};
  for (const SDL_Rect& b : bars)
    if (b.w > 0 && b.h > 0) ctx.Fill(&b);
  const SDL_Rect viewRect{view.x, view.y, view.width, view.height};
  SDL_RenderSetViewport(r, &viewRect);
  const SDL_Rect clip{0, 0, view.width, view.height};
  SDL_RenderSetClipRect(r, &clip);
  const engine::Camera* cam = engine::Camera::main();
  const SDL_Color bg =
      DrawContext::ToSdl(cam ? cam->backgroundColor : engine::Camera{}.backgroundColor);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, bg.r, bg.g, bg.b, 255);
  ctx.Fill(static_cast<const SDL_Rect*>(nullptr));
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);

  // 2. the world, then 3. the UI over it, from one walk in hierarchy order
  sprites_.Begin();
  ui_.Begin();
  uint32_t sequence = 0;
  for (const auto& o : world.objects())
    if (!o->parent()) Collect(*o, sequence);
  // Under a picture that covers the view nothing of the world shows.
  if (!ui_.FindCover(ctx)) sprites_.Draw(ctx, cam);
  ui_.Draw(ctx);
  counts_ = {sprites_.sprites(), sprites_.lines(), ui_.images(), ui_.texts(), ui_.canvases()};

  SDL_RenderSetClipRect(r, nullptr);
  SDL_RenderSetViewport(r, nullptr);
}

// An object's components come before its children's, and the counter is passed by reference so
// that numbering runs on across branches. An inactive object hides everything under it.
void WorldRenderer::Collect(const engine::SceneObject& obj, uint32_t& sequence) {
  if (obj.destroyed() || !obj.activeInHierarchy()) return;
  for (const auto& comp : obj.components()) {
    const engine::Component* c = comp.get();
    if (c->destroyed()) continue;
    if (const auto* s = dynamic_cast<const engine::SpriteRenderer*>(c)) {
      if (s->visible()) sprites_.Add(*s, sequence++);
    } else if (const auto* l = dynamic_cast<const engine::LineRenderer*>(c)) {
      if (l->visible()) sprites_.Add(*l, sequence++);
    } else if (const auto* cv = dynamic_cast<const engine::Canvas*>(c)) {
      if (cv->enabled()) ui_.Add(*cv, sequence++);
    }
  }
  for (const engine::SceneObject* child : obj.children()) Collect(*child, sequence);
}

}  // namespace desktop
