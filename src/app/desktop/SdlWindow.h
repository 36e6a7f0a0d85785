#pragma once

// What every front end that draws through SDL (the desktop window and the browser page) does
// the same way with its window: fit the game's view to it, and close it.
#include <SDL.h>

#include "app/desktop/Letterbox.h"
#include "engine/Camera.h"

namespace desktop {

// Reads the window's size in points and the renderer's in pixels (the same on a screen that is
// not high-DPI, or when the renderer cannot say), lays out the letterbox and gives the camera
// the view's size when it changed.
inline void FitView(Letterbox& letterbox, SDL_Window* window, SDL_Renderer* renderer) {
  int ww = 0, wh = 0, ow = 0, oh = 0;
  SDL_GetWindowSize(window, &ww, &wh);
  if (SDL_GetRendererOutputSize(renderer, &ow, &oh) != 0) {
    ow = ww;
    oh = wh;
  }
  letterbox.Update(ww, wh, ow, oh);
  const engine::Vec2 size = letterbox.screenSize();
  if (!(engine::Camera::screenSize() == size)) engine::Camera::SetScreenSize(size.x, size.y);
}

// Destroys the renderer, then the window, then stops SDL's video if this window started it;
// each handle is left null and the flag false, so a second close does nothing.
inline void CloseSdlWindow(SDL_Window*& window, SDL_Renderer*& renderer, bool& videoStarted) {
  if (renderer) SDL_DestroyRenderer(renderer);
  renderer = nullptr;
  if (window) SDL_DestroyWindow(window);
  window = nullptr;
  if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  videoStarted = false;
}

}  // namespace desktop
