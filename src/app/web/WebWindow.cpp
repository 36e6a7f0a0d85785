#include "app/web/WebWindow.h"

#include <emscripten.h>

#include "app/desktop/SdlWindow.h"

namespace web {

WebWindow::~WebWindow() {
  Close();
}

bool WebWindow::Open() {
  Close();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error_ = std::string("the page's canvas does not start (") + SDL_GetError() + ")";
    return false;
  }
  videoStarted_ = true;
  // One road per press: a touch comes as a finger only, a click as the mouse only (see
  // DesktopInput).
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // Keys: SDL reads them from the whole page (its default), so no click on the canvas is
  // needed first.
  const int width = EM_ASM_INT({ return window.innerWidth | 0; });
  const int height = EM_ASM_INT({ return window.innerHeight | 0; });
  // Resizable: SDL then keeps the canvas at the browser window's size as it changes.
  window_ = SDL_CreateWindow("Beat Sweep", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             width > 0 ? width : 360, height > 0 ? height : 640,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    error_ = std::string("the page's canvas does not open (") + SDL_GetError() + ")";
    Close();
    return false;
  }
  // The browser presents once per display refresh; the loop runs on its animation frames.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    error_ = std::string("no renderer starts in this browser (") + SDL_GetError() + ")";
    Close();
    return false;
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  RefreshLayout();
  return true;
}

void WebWindow::Close() {
  desktop::CloseSdlWindow(window_, renderer_, videoStarted_);
}

void WebWindow::RefreshLayout() {
  if (window_ && renderer_) desktop::FitView(letterbox_, window_, renderer_);
}

std::string WebWindow::rendererName() const {
  SDL_RendererInfo info{};
  if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return "";
  return info.name ? info.name : "";
}

}  // namespace web
