#include "app/web/WebApp.h"

#include "app/web/WebAudio.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "platform/preferences/Preferences.h"

namespace web {

namespace {
constexpr engine::LogTopic kLog{"web"};
}  // namespace

WebApp::WebApp(engine::World& world) : world_(world), router_(world), input_(world, router_) {}

WebApp::~WebApp() {
  // Textures belong to the renderer: free them before the canvas takes it away.
  textures_.Close();
  texts_.Close();
  window_.Close();
}

bool WebApp::Open() {
  if (!window_.Open()) {
    error_ = "cannot draw the game: " + window_.error() +
             ". Open the page in a browser with WebGL or canvas support.";
    return false;
  }
  atlas_.Load(desktop::SpriteAtlas::DefaultManifest());
  texts_.Open(window_.renderer());  // a missing font is logged and not fatal
  textures_.Open(window_.renderer(), &texts_);
  kLog.Info("drawing with SDL's " + window_.rendererName() + " renderer");
  error_.clear();
  return true;
}

void WebApp::ApplyPreferences() {
  // The visual offset follows the options screen; display mode and frame cap are the
  // browser's.
  const platform::Preferences& prefs = platform::Preferences::Current();
  if (prefs.version() == prefsVersion_) return;
  prefsVersion_ = prefs.version();
  renderer_.SetVisualOffsetSeconds(static_cast<float>(prefs.values().visualOffsetMs) / 1000.0f);
}

void WebApp::Frame() {
  ApplyPreferences();
  const double now = emscripten_get_now();  // milliseconds
  double dt = lastNow_ < 0.0 ? 1.0 / 60.0 : (now - lastNow_) / 1000.0;
  lastNow_ = now;
  dt = std::clamp(dt, 0.0, static_cast<double>(engine::Time::kMaxDelta));

  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (input_.Handle(e, window_.letterbox())) {
      case desktop::DesktopInput::Action::LayoutChanged:
        window_.RefreshLayout();
        break;
      default:  // fullscreen and quit are the browser's, not the page's
        break;
    }
  }
  window_.RefreshLayout();
  if (audio) audio->RenderAhead();
  if (beforeFrame) beforeFrame(dt);
  world_.Frame(dt);
  if (afterFrame) afterFrame();
  renderer_.Draw(window_.renderer(), world_, window_.letterbox());
  SDL_RenderPresent(window_.renderer());
  if (firstFrameMs_ == 0.0) {
    firstFrameMs_ = emscripten_get_now();
    std::printf("web: first frame drawn %.0f ms after the page started\n", firstFrameMs_);
  }
}

}  // namespace web
