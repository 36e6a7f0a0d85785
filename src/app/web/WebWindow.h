#pragma once

#include <SDL.h>

#include <string>

#include "app/desktop/Letterbox.h"

namespace web {

// The page's canvas as SDL's window, with a renderer on WebGL (SDL's software renderer where the
// browser has no WebGL), sized to the browser window and sharp on high-density screens: the
// canvas has devicePixelRatio output pixels per CSS pixel, and the letterbox maps both.
//
// Worked numbers: a phone of 390 x 844 CSS pixels at a ratio of 3 has a 1170 x 2532 canvas; the
// 9:16 view is 1170 x 2080 output pixels at y 226, and Camera::screenSize() is that 1170 x 2080.
class WebWindow {
 public:
  WebWindow() = default;
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  // False with error() set when SDL's video or every renderer fails to start.
  bool Open();
  void Close();
  const std::string& error() const { return error_; }

  // Reads the canvas's size again (the browser window turned or resized) and gives the game
  // its new screen size when it changed.
  void RefreshLayout();

  SDL_Renderer* renderer() const { return renderer_; }
  const desktop::Letterbox& letterbox() const { return letterbox_; }
  // "opengles2" or "software".
  std::string rendererName() const;

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool videoStarted_ = false;
  desktop::Letterbox letterbox_;
  std::string error_;
};

}  // namespace web
