// What the world's sprites and the UI share while one frame is drawn: the SDL renderer, the game
// screen's size and how its pixels (y up) map onto the letterboxed view's pixels (y down).
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "app/desktop/DrawDigest.h"
#include "engine/Color.h"
#include "engine/Vec2.h"
#include "engine/ui/Rect.h"

namespace desktop {

struct DrawContext {
  SDL_Renderer* renderer = nullptr;
  engine::Vec2 screen;  // the game's screen, in screen pixels
  float viewWidth = 1, viewHeight = 1;
  float sx = 1, sy = 1;  // view pixels per screen pixel
  // The view's top-left corner in the window's output pixels (the letterbox's bars).
  float originX = 0, originY = 0;

  // Set on a looking pass: each draw below is noted here, with the renderer state it reads,
  // instead of made. State setters (colours, blend modes, clip, viewport) still run: SDL only
  // records them until a draw.
  DrawDigest* digest = nullptr;

  // The frame's draws: every picture, rectangle and strip goes through these.
  void Copy(SDL_Texture* texture, const SDL_Rect* src, const SDL_FRect& dst) const;
  void Fill(const SDL_FRect& dst) const;
  void Fill(const SDL_Rect* dst) const;  // whole pixels; nullptr fills the viewport
  void Geometry(const SDL_Vertex* vertices, int count, const int* indices, int indexCount) const;

  // Screen pixels (y up) to view pixels (y down).
  SDL_FRect ToView(const engine::Rect& r) const {
    return {r.x * sx, viewHeight - (r.y + r.height) * sy, r.width * sx, r.height * sy};
  }
  SDL_FPoint ToView(engine::Vec2 p) const { return {p.x * sx, viewHeight - p.y * sy}; }

  // A colour channel in [0, 1] as a byte, rounded: 0.5 is 128.
  static Uint8 Byte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  }
  static SDL_Color ToSdl(engine::Color c) { return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}; }
  static void Tint(SDL_Texture* t, engine::Color c) {
    SDL_SetTextureColorMod(t, Byte(c.r), Byte(c.g), Byte(c.b));
    SDL_SetTextureAlphaMod(t, Byte(c.a));
  }
  // A rectangle within a pixel of the texture's size is drawn on whole pixels: each edge on
  // the pixel edge nearest to it, so the copy is the texture's own size or a pixel more or less
  // (no blur worth the name), and pictures that tile meet without a seam. Snapping the centre
  // and keeping the texture's size instead left a one-pixel gap every few of the ground's
  // boards (77.2 pixels apart, drawn 77 tall) on a tall screen.
  static SDL_FRect Snapped(const SDL_FRect& r, int width, int height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    if (std::fabs(r.w - w) > 1.0f || std::fabs(r.h - h) > 1.0f) return r;
    const float left = std::round(r.x), top = std::round(r.y);
    return {left, top, std::round(r.x + r.w) - left, std::round(r.y + r.h) - top};
  }

 private:
  void NoteState(int kind) const;
};

}  // namespace desktop
