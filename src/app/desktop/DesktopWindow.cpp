#include "app/desktop/DesktopWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/desktop/SdlWindow.h"

namespace desktop {

DesktopWindow::~DesktopWindow() {
  Close();
}

bool DesktopWindow::Open(const Options& options) {
  Close();
  // Asked for by name (SDL_VIDEODRIVER, or a hint as the tests give): whatever it is.
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const bool named = asked && *asked;
  auto set = [](const char* var) {
    const char* v = std::getenv(var);
    return v && *v;
  };
  if (!named && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    // Checked first: SDL would try Wayland (printing its own complaint) and then quietly
    // settle for its invisible offscreen driver.
    error_ = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error_ = std::string("no display to open a window on (") + SDL_GetError() + ")";
    return false;
  }
  videoStarted_ = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!named && driver &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    error_ = std::string("no display to open a window on (SDL found only its \"") + driver +
             "\" driver; the display named by DISPLAY or WAYLAND_DISPLAY refused the connection)";
    Close();
    return false;
  }
  // Real clicks also arrive as touches and touches as clicks; the input keeps one path each
  // (see DesktopInput), so SDL need not make them up.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // The software renderer draws into the window's surface. Left to itself, SDL backs that
  // surface on X11 with an OpenGL texture, which under Xvfb means Mesa's CPU rasteriser: about
  // 90 MB more memory, 100 ms more to the first frame and 2.5 ms more per frame than sending
  // the pixels straight to X. (An environment variable still overrides this.)
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             options.width, options.height, flags);
  if (!window_) {
    error_ = std::string("no display to open a window on (") + SDL_GetError() + ")";
    Close();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, 90, 160);
  if (!CreateRenderer(options)) {
    error_ = std::string("the window opened but no renderer starts (") + SDL_GetError() + ")";
    Close();
    return false;
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  error_.clear();
  // Opened as a window first, so fullscreen goes the way F11 takes (and F11 comes back to
  // this window's size).
  if (options.fullscreen) ToggleFullscreen();
  RefreshLayout();
  return true;
}

namespace {

// The index of SDL's render driver of that name, or -1.
int DriverIndex(const char* name) {
  for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n; ++i) {
    SDL_RendererInfo info{};
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::strcmp(info.name, name) == 0)
      return i;
  }
  return -1;
}

bool HasGpuDevice() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  return false;
}

// The GL_RENDERER string of the current context (the renderer's, right after it was made).
std::string GlRendererString() {
  using GetString = const unsigned char* (*)(unsigned int);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get) return "";
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* text = get(kGlRenderer);
  return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

bool DesktopWindow::IsSoftwareGl(const std::string& glRenderer) {
  for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SWR"})
    if (glRenderer.find(cpu) != std::string::npos) return true;
  return false;
}

SDL_Renderer* DesktopWindow::MakeRenderer(int index, bool vsync) {
  SDL_Renderer* r = SDL_CreateRenderer(window_, index, vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  if (!r && vsync) r = SDL_CreateRenderer(window_, index, 0);
  return r;
}

bool DesktopWindow::CreateRenderer(const Options& options) {
  const std::string& asked = options.renderer;
  const int software = DriverIndex("software");
  if (asked == "software") {
    renderer_ = MakeRenderer(software, options.vsync);
    choice_ = rendererName() + " (asked)";
    return renderer_ != nullptr;
  }
  if (!asked.empty() && asked != "auto") {
    const int index = asked == "accelerated" ? -1 : DriverIndex(asked.c_str());
    if (asked != "accelerated" && index < 0) {
      std::fprintf(stderr,
                   "beatsweep: no render driver named \"%s\"; using auto (give software, "
                   "accelerated, opengl or opengles2)\n",
                   asked.c_str());
    } else {
      const Uint32 accelerated = SDL_RENDERER_ACCELERATED;
      renderer_ = SDL_CreateRenderer(window_, index,
                                     accelerated | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
      if (!renderer_) renderer_ = SDL_CreateRenderer(window_, index, accelerated);
      if (renderer_) {
        choice_ = rendererName() + " (asked)";
        return true;
      }
      std::fprintf(stderr, "beatsweep: the %s renderer does not start (%s); using auto\n",
                   asked.c_str(), SDL_GetError());
    }
  }
  // The variable, or a hint as the tests give: SDL obeys either.
  const char* env = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (env && *env) {
    renderer_ = MakeRenderer(-1, options.vsync);
    choice_ = rendererName() + " (SDL_RENDER_DRIVER=" + env + ")";
    return renderer_ != nullptr;
  }
  // Auto. No GPU device: any OpenGL here renders on the CPU, so do not even start it.
  if (!HasGpuDevice() && software >= 0) {
    renderer_ = MakeRenderer(software, options.vsync);
    if (renderer_) {
      choice_ = rendererName() + " (auto: no GPU device in /dev/dri)";
      return true;
    }
  }
  renderer_ = MakeRenderer(-1, options.vsync);
  if (!renderer_) return false;
  const std::string name = rendererName();
  if (name.rfind("opengl", 0) == 0) {
    const std::string gl = GlRendererString();
    if (IsSoftwareGl(gl) && software >= 0) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = MakeRenderer(software, options.vsync);
      if (!renderer_) renderer_ = MakeRenderer(-1, options.vsync);
      choice_ = rendererName() + " (auto: OpenGL here is " + gl + ", a CPU rasteriser)";
      return renderer_ != nullptr;
    }
    choice_ = name + " (auto: OpenGL on " + (gl.empty() ? std::string("an unknown GPU") : gl) + ")";
    return true;
  }
  choice_ = name + " (auto)";
  return true;
}

void DesktopWindow::Close() {
  desktop::CloseSdlWindow(window_, renderer_, videoStarted_);
}

std::string DesktopWindow::rendererName() const {
  SDL_RendererInfo info{};
  if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return "";
  return info.name ? info.name : "";
}

bool DesktopWindow::vsync() const {
  SDL_RendererInfo info{};
  if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return false;
  return (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

void DesktopWindow::RefreshLayout() {
  if (window_ && renderer_) desktop::FitView(letterbox_, window_, renderer_);
}

void DesktopWindow::ToggleFullscreen() {
  if (!window_) return;
  // Without a window manager (or with one that ignores the request) asking for fullscreen
  // changes only what SDL believes: the X window keeps its size while SDL draws a frame of the
  // display's size into it, so a quarter of the view shows, and leaving fullscreen kept the
  // display's size. So the window is also moved and sized by hand: to the display's bounds
  // before going fullscreen (while it is still a window, when a size request reaches X), and
  // back to its own size and place after. A window manager that does its own fullscreen
  // gets the same geometry from both.
  if (!fullscreen()) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_Rect bounds{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0 && bounds.w > 0 &&
        bounds.h > 0) {
      SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      SDL_SetWindowSize(window_, bounds.w, bounds.h);
    }
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    if (windowed_.w > 0 && windowed_.h > 0) {
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
  }
  RefreshLayout();
}

bool DesktopWindow::fullscreen() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

}  // namespace desktop
