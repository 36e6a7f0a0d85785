#pragma once

#include <SDL.h>

#include <string>

#include "app/desktop/Letterbox.h"

namespace desktop {

// The game's window and its renderer: portrait, resizable, letterboxed to 9:16.
//
// The renderer is SDL's choice unless SDL_RENDER_DRIVER names one ("software" for pictures
// that compare byte for byte); vsync is asked for and used where the driver has it. Nothing
// here paces frames: without a display, presents return at once (see FramePacer).
class DesktopWindow {
 public:
  struct Options {
    int width = 540;  // window points; 540 x 960 is half of a 1080 x 1920 phone
    int height = 960;
    bool fullscreen = false;
    bool vsync = true;
    bool hidden = false;  // tests: a window that is never shown
    std::string title = "Beat Sweep";
  };

  DesktopWindow() = default;
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Starts SDL's video and opens the window and renderer. False, with error(), when there is
  // no display to open a window on (or the renderer does not start).
  bool Open(const Options& options);
  void Close();
  bool isOpen() const { return renderer_ != nullptr; }
  const std::string& error() const { return error_; }

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  // The renderer's name ("software", "opengl", ...) and whether it presents in vsync.
  std::string rendererName() const;
  bool vsync() const;

  // Re-reads the window and output sizes, recomputes the letterbox and sets the game's screen
  // size (Camera::SetScreenSize) to the view's. Cheap: the front end calls it every frame.
  void RefreshLayout();
  const Letterbox& letterbox() const { return letterbox_; }

  // Between a window and fullscreen on the desktop's resolution (F11).
  void ToggleFullscreen();
  bool fullscreen() const;

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool videoStarted_ = false;
  std::string error_;
  Letterbox letterbox_;
};

}  // namespace desktop
