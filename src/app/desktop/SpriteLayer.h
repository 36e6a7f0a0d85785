// The world part of a frame: every visible SpriteRenderer and LineRenderer, sorted and drawn
// through the main camera (the UI over it is UiLayer's).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "app/desktop/DrawContext.h"

namespace engine {
class Camera;
class SpriteRenderer;
class LineRenderer;
}  // namespace engine

namespace desktop {

class TextureCache;

// Order: sorting layer, then sorting order, then hierarchy order (the `sequence` the caller's
// depth-first walk hands out: parents before children, roots in creation order).
//
// Sprites are tinted by their colour (alpha included) and mirrored by the sign of their world
// scale and by flipX / flipY. A sprite's pivot (from the manifest) sits on its object's position,
// mirrored with it. A line is a quad strip whose width and colour run from its start to its end
// values along its length. The lists are kept from frame to frame: a warm frame allocates nothing.
class SpriteLayer {
 public:
  explicit SpriteLayer(TextureCache& textures) : textures_(textures) {}

  // A frame: Begin, Add for each visible renderer in hierarchy order, then Draw.
  void Begin();
  void Add(const engine::SpriteRenderer& s, uint32_t sequence);
  void Add(const engine::LineRenderer& l, uint32_t sequence);
  // Without a camera nothing is drawn, and a scene with sprites is warned about once.
  void Draw(const DrawContext& ctx, const engine::Camera* cam);

  int sprites() const { return sprites_; }
  int lines() const { return lines_; }

  // See WorldRenderer::SetVisualOffsetSeconds.
  void SetVisualOffsetSeconds(float seconds) { visualOffset_ = seconds; }
  float visualOffsetSeconds() const { return visualOffset_; }

 private:
  enum class Kind : uint8_t { Sprite, Line };
  struct Item {
    int layer;
    int order;
    uint32_t sequence;
    Kind kind;
    const void* component;
  };
  void DrawSprite(const engine::SpriteRenderer& s, const engine::Camera& cam);
  void DrawLine(const engine::LineRenderer& l, const engine::Camera& cam);

  TextureCache& textures_;
  DrawContext ctx_;
  float visualOffset_ = 0.0f;
  std::vector<Item> items_;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  std::vector<float> along_;
  int sprites_ = 0;
  int lines_ = 0;
  bool warnedNoCamera_ = false;
};

}  // namespace desktop
