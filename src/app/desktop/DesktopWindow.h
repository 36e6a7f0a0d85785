#pragma once

#include <SDL.h>

#include <string>

#include "app/desktop/Letterbox.h"

namespace desktop {

// The game's window and its renderer: portrait, resizable, letterboxed to 9:16.
//
// The renderer. SDL alone picks OpenGL wherever it exists, and on a machine without a GPU that
// OpenGL is Mesa's CPU rasteriser (llvmpipe, softpipe): its renderer then costs about 8 times
// the CPU and 4 times the memory of SDL's own software renderer for the same frames. So "auto"
// (the default) takes the software renderer when there is no GPU device to render on
// (/dev/dri/renderD*) or when the accelerated renderer it started reports a software GL
// ("llvmpipe", "softpipe", "swrast", "Software Rasterizer"), and the accelerated one on a real
// GPU. "software" and "accelerated" choose outright; any other name is an SDL render driver
// ("opengl", "opengles2"); SDL_RENDER_DRIVER, when set, is obeyed as SDL does. rendererChoice()
// says what was chosen and why (for --stats). vsync is asked for and used where the driver has
// it. Nothing here paces frames: without a display, presents return at once (see FramePacer).
class DesktopWindow {
 public:
  struct Options {
    int width = 540;  // window points; 540 x 960 is half of a 1080 x 1920 phone
    int height = 960;
    bool fullscreen = false;
    bool vsync = true;
    bool hidden = false;  // tests: a window that is never shown
    std::string title = "Beat Sweep";
    std::string renderer = "auto";  // auto, software, accelerated, or an SDL driver name
  };

  // True for the GL_RENDERER string of a CPU rasteriser ("llvmpipe (LLVM 15.0.6, 256 bits)").
  static bool IsSoftwareGl(const std::string& glRenderer);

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
  // "software (auto: OpenGL here is llvmpipe ...)", "opengl (auto: GPU ...)", "software (asked)".
  const std::string& rendererChoice() const { return choice_; }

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
  bool CreateRenderer(const Options& options);
  SDL_Renderer* MakeRenderer(int index, bool vsync);
  std::string error_;
  std::string choice_;
  Letterbox letterbox_;
  SDL_Rect windowed_{};  // the window's place and size before it went fullscreen
};

}  // namespace desktop
