/*
 * Copies the renderer's current picture into a temporary surface and has SDL_image write it as a
 * PNG, logging the reason when a step fails.
 */
#include "app/desktop/Screenshot.h"

#include <SDL_image.h>

#include "engine/Log.h"

namespace desktop {

namespace {
constexpr engine::LogTopic kLog{"screenshot"};
}  // namespace

bool Screenshot::Save(SDL_Renderer* renderer, const std::string& path) {
  int w = 0, h = 0;
  if (!renderer || SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
    kLog.Error("no frame to save to \"" + path + "\" (the window is closed)");
    return false;
  }
  // The surface and the read-back must name the same pixel format, or the PNG's channels would be
  // swapped.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    kLog.Error(std::string("out of memory for a frame (") + SDL_GetError() + ")");
    return false;
  }
  bool ok =
      SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0;
  if (!ok) {
    kLog.Error(std::string("the frame cannot be read back (") + SDL_GetError() + ")");
  } else if (IMG_SavePNG(s, path.c_str()) != 0) {
    kLog.Error("\"" + path + "\" cannot be written (" + IMG_GetError() +
               "); check that its folder exists and is writable.");
    ok = false;
  }
  // Success and both failures after the allocation meet here, so the surface is freed once.
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace desktop
