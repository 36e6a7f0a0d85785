#include "app/desktop/DrawContext.h"

namespace desktop {

void DrawContext::NoteState(int kind) const {
  digest->Add(kind);
  SDL_Rect viewport{}, clip{};
  SDL_RenderGetViewport(renderer, &viewport);
  digest->Add(viewport);
  if (SDL_RenderIsClipEnabled(renderer)) SDL_RenderGetClipRect(renderer, &clip);
  digest->Add(clip);
  SDL_Color color{};
  SDL_GetRenderDrawColor(renderer, &color.r, &color.g, &color.b, &color.a);
  digest->Add(color);
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetRenderDrawBlendMode(renderer, &mode);
  digest->Add(mode);
}

void DrawContext::Copy(SDL_Texture* texture, const SDL_Rect* src, const SDL_FRect& dst) const {
  if (!digest) {
    SDL_RenderCopyF(renderer, texture, src, &dst);
    return;
  }
  NoteState(1);
  // The texture by its address: the caches never change a texture's pixels once made, and
  // the frame's digest counts the textures they made, so a new one at a freed one's address
  // still reads as a change.
  SDL_Color mod{};
  SDL_GetTextureColorMod(texture, &mod.r, &mod.g, &mod.b);
  SDL_GetTextureAlphaMod(texture, &mod.a);
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetTextureBlendMode(texture, &mode);
  digest->Add(texture);
  digest->Add(mod);
  digest->Add(mode);
  digest->Add(src ? *src : SDL_Rect{-1, -1, -1, -1});
  digest->Add(dst);
}

void DrawContext::Fill(const SDL_FRect& dst) const {
  if (!digest) {
    SDL_RenderFillRectF(renderer, &dst);
    return;
  }
  NoteState(2);
  digest->Add(dst);
}

void DrawContext::Fill(const SDL_Rect* dst) const {
  if (!digest) {
    SDL_RenderFillRect(renderer, dst);
    return;
  }
  NoteState(3);
  digest->Add(dst ? *dst : SDL_Rect{-1, -1, -1, -1});
}

void DrawContext::Geometry(const SDL_Vertex* vertices, int count, const int* indices,
                           int indexCount) const {
  if (!digest) {
    SDL_RenderGeometry(renderer, nullptr, vertices, count, indices, indexCount);
    return;
  }
  NoteState(4);
  digest->Add(count);
  digest->AddBytes(vertices, sizeof(SDL_Vertex) * static_cast<size_t>(count));
  digest->Add(indexCount);
  digest->AddBytes(indices, sizeof(int) * static_cast<size_t>(indexCount));
}

}  // namespace desktop
