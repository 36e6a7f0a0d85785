#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/desktop/DesktopInput.h"
#include "app/desktop/SpriteAtlas.h"
#include "app/desktop/TextCache.h"
#include "app/desktop/TextureCache.h"
#include "app/desktop/WorldRenderer.h"
#include "app/web/WebWindow.h"
#include "engine/ui/UiInputRouter.h"

namespace engine {
class World;
}

namespace web {

class WebAudio;

// The browser's own time stamps of the page's pointer events (event.timeStamp, on the clock of
// performance.now()), noted as each event reaches the window, so that the SDL event it became
// is handed to the game with the time the finger or mouse actually moved, not the frame's.
class PageStamps {
 public:
  enum Kind : uint8_t { kMouseDown, kMouseUp, kMouseMove, kTouchStart, kTouchMove, kTouchEnd };
  void Listen();
  void Note(Kind kind, double timeStampMs);
  // The page time (ms) of the browser event behind `e`, or -1 when none was noted. Each stamp
  // is given to one event only.
  double TimeOf(const SDL_Event& e);

 private:
  struct Stamp {
    Kind kind = kMouseDown;
    double pageMs = 0;
    uint32_t tick = 0;  // SDL_GetTicks when it was noted
    size_t order = 0;   // noted as the order-th
    bool taken = false;
  };
  std::array<Stamp, 64> ring_{};
  size_t next_ = 0;
};

// The browser front end of any World: the page's canvas, its input and its drawing, one frame
// per call of Frame(), which the browser calls once per animation frame
// (emscripten_set_main_loop). A frame: SDL's events (the page's touches, mouse and keys) into
// the UI router and the world's Input, the optional beforeFrame hook (the autoplay player),
// World::Frame with the real delta since the last frame, the afterFrame hook, then the draw.
// The browser presents the canvas when the call returns.
//
// A tab in the background gets no animation frames: the next frame's delta is then clamped by
// the world (Time::kMaxDelta), and losing the page's focus has already paused a running run.
class WebApp {
 public:
  explicit WebApp(engine::World& world);
  ~WebApp();
  WebApp(const WebApp&) = delete;
  WebApp& operator=(const WebApp&) = delete;

  // Opens the canvas, loads the sprite manifest and the fonts. False with error() set when
  // the canvas cannot draw; a missing font or manifest is logged and not fatal.
  bool Open();
  const std::string& error() const { return error_; }

  void Frame();

  // Runs the music ahead of the page's audio clock, each frame before the world's (null: the
  // beat keeps to the frame clock).
  WebAudio* audio = nullptr;
  std::function<void(double)> beforeFrame;
  std::function<void()> afterFrame;

  engine::UiInputRouter& router() { return router_; }
  WebWindow& window() { return window_; }

 private:
  void ApplyPreferences();

  engine::World& world_;
  std::string error_;
  WebWindow window_;
  desktop::SpriteAtlas atlas_;
  desktop::TextCache texts_;
  desktop::TextureCache textures_{atlas_};
  desktop::WorldRenderer renderer_{textures_, texts_};
  engine::UiInputRouter router_;
  desktop::DesktopInput input_;
  PageStamps stamps_;
  bool stampsSeen_ = false;
  double lastNow_ = -1.0;
  double firstFrameMs_ = 0.0;
  uint64_t prefsVersion_ = 0;
};

}  // namespace web
