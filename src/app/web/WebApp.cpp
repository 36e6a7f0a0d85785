#include "app/web/WebApp.h"

#include "app/web/WebAudio.h"

#include <emscripten.h>
#include <emscripten/html5.h>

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

// clang-format off
// The Fullscreen API, from the option: a browser enters only within a few seconds of a gesture
// (the option's own tap is one), so a refused request (the option saved on, at the page's
// start) is made again at the next touch, click or key. Leaving by the browser's own means
// (its back gesture, Escape) is the player's choice: nothing asks again until the option turns
// on again. In fullscreen a phone is also held upright where it allows (orientation lock).
EM_JS(void, beatsweep_page_fullscreen, (int on), {
  var d = document, root = d.documentElement;
  var state = Module.beatsweepFullscreen = Module.beatsweepFullscreen || { wanted: false, refused: 0 };
  state.wanted = !!on;
  if (!root.requestFullscreen) return;  // a phone's browser without it: the page stays as it is
  var retry = function () {
    ["touchend", "click", "keydown"].forEach(function (t) { d.removeEventListener(t, retry, true); });
    if (state.wanted && !d.fullscreenElement) request();
  };
  var request = function () {
    root.requestFullscreen({ navigationUI: "hide" }).then(function () {
      if (screen.orientation && screen.orientation.lock)
        screen.orientation.lock("portrait").catch(function () {});
    }, function () {
      state.refused++;
      ["touchend", "click", "keydown"].forEach(function (t) { d.addEventListener(t, retry, true); });
    });
  };
  if (on && !d.fullscreenElement) request();
  if (!on && d.fullscreenElement) d.exitFullscreen().catch(function () {});
});

// The browser's back (a phone's back gesture or button, a mouse's back button): while the page
// holds an entry of its own on top of the tab's history, going back lands on the page itself
// and the game gets a back press, which it takes as Escape (a panel closes, a run pauses).
// Browsers pass over history entries a page adds without a gesture, so the entry is added at
// the next touch, click or key (not Escape: it lends no gesture) after each back; a second
// back with none of them in between is the browser's own and leaves the page.
EM_JS(void, beatsweep_page_back_listen, (), {
  var state = Module.beatsweepBack = { armed: false, pending: 0 };
  var arm = function (e) {
    if (state.armed || (e.type === "keydown" && e.key === "Escape")) return;
    try {
      history.pushState({ beatsweepBack: true }, "");
      state.armed = true;
    } catch (err) {}
  };
  ["touchend", "click", "keydown"].forEach(function (t) { document.addEventListener(t, arm, true); });
  window.addEventListener("popstate", function (e) {
    if (e.state && e.state.beatsweepBack) { state.armed = true; return; }  // forward onto it
    if (!state.armed) return;
    state.armed = false;
    state.pending++;
  });
});
// The back presses since the last call.
EM_JS(int, beatsweep_page_backs_taken, (), {
  var state = Module.beatsweepBack;
  if (!state || !state.pending) return 0;
  var n = state.pending;
  state.pending = 0;
  return n;
});
// clang-format on
}  // namespace

WebApp::WebApp(engine::World& world) : world_(world), router_(world), input_(world, router_) {}

// ---------------------------------------------------------------- the pointer's own time

namespace {
EM_BOOL OnPageMouse(int type, const EmscriptenMouseEvent* e, void* app) {
  const PageStamps::Kind kind = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? PageStamps::kMouseDown
                                : type == EMSCRIPTEN_EVENT_MOUSEUP ? PageStamps::kMouseUp
                                                                   : PageStamps::kMouseMove;
  static_cast<PageStamps*>(app)->Note(kind, e->timestamp);
  return EM_FALSE;  // seen, not taken: the page's default stays as SDL left it
}
EM_BOOL OnPageTouch(int type, const EmscriptenTouchEvent* e, void* app) {
  const PageStamps::Kind kind = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? PageStamps::kTouchStart
                                : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? PageStamps::kTouchMove
                                                                     : PageStamps::kTouchEnd;
  static_cast<PageStamps*>(app)->Note(kind, e->timestamp);
  return EM_FALSE;
}
}  // namespace

void PageStamps::Listen() {
  // On the window: the events bubble up to it after SDL's own handlers on the canvas and the
  // document took them, so each SDL event here has its browser event's stamp noted by the
  // time the frame reads it.
  const char* target = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_mousedown_callback(target, this, EM_FALSE, &OnPageMouse);
  emscripten_set_mouseup_callback(target, this, EM_FALSE, &OnPageMouse);
  emscripten_set_mousemove_callback(target, this, EM_FALSE, &OnPageMouse);
  emscripten_set_touchstart_callback(target, this, EM_FALSE, &OnPageTouch);
  emscripten_set_touchmove_callback(target, this, EM_FALSE, &OnPageTouch);
  emscripten_set_touchend_callback(target, this, EM_FALSE, &OnPageTouch);
  emscripten_set_touchcancel_callback(target, this, EM_FALSE, &OnPageTouch);
}

void PageStamps::Note(Kind kind, double timeStampMs) {
  Stamp& s = ring_[next_ % ring_.size()];
  s = {kind, timeStampMs, SDL_GetTicks(), next_, false};
  ++next_;
}

double PageStamps::TimeOf(const SDL_Event& e) {
  Kind kind;
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      kind = kMouseDown;
      break;
    case SDL_MOUSEBUTTONUP:
      kind = kMouseUp;
      break;
    case SDL_MOUSEMOTION:
      kind = kMouseMove;
      break;
    case SDL_FINGERDOWN:
      kind = kTouchStart;
      break;
    case SDL_FINGERMOTION:
      kind = kTouchMove;
      break;
    case SDL_FINGERUP:
      kind = kTouchEnd;
      break;
    default:
      return -1;
  }
  // SDL stamps its event with its millisecond clock in its own handler; the browser event
  // reaches the window's handler next, in the same dispatch: the oldest stamp of that kind not
  // taken yet and noted within a millisecond of SDL's is this event's.
  Stamp* best = nullptr;
  for (Stamp& s : ring_) {
    if (s.taken || s.kind != kind || s.pageMs <= 0) continue;
    if (s.tick + 1 < e.common.timestamp || s.tick > e.common.timestamp + 1) continue;
    if (!best || s.order < best->order) best = &s;
  }
  if (!best) return -1;
  best->taken = true;
  return best->pageMs;
}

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
  stamps_.Listen();
  beatsweep_page_back_listen();
  atlas_.Load(desktop::SpriteAtlas::DefaultManifest());
  texts_.Open(window_.renderer());  // a missing font is logged and not fatal
  textures_.Open(window_.renderer(), &texts_);
  kLog.Info("drawing with SDL's " + window_.rendererName() + " renderer");
  error_.clear();
  return true;
}

void WebApp::ApplyPreferences() {
  // The visual offset and fullscreen follow the options screen; the frame cap is the
  // browser's (one frame per display refresh).
  const platform::Preferences& prefs = platform::Preferences::Current();
  if (prefs.version() == prefsVersion_) return;
  prefsVersion_ = prefs.version();
  renderer_.SetVisualOffsetSeconds(static_cast<float>(prefs.values().visualOffsetMs) / 1000.0f);
  // Off at the start: only a saved "on" asks the browser (a page starts in its tab).
  if (prefs.values().fullscreen != fullscreen_) {
    fullscreen_ = prefs.values().fullscreen;
    beatsweep_page_fullscreen(fullscreen_ ? 1 : 0);
  }
}

void WebApp::Frame() {
  ApplyPreferences();
  const double now = emscripten_get_now();  // milliseconds
  double dt = lastNow_ < 0.0 ? 1.0 / 60.0 : (now - lastNow_) / 1000.0;
  // The world's realTime is the page's clock at the last frame: an event stamped by the
  // browser at P ms is at realTime + (P - that frame's clock) on the game's input clock.
  const double anchorMs = lastNow_;
  const double anchorReal = world_.time().realTime;
  lastNow_ = now;
  dt = std::clamp(dt, 0.0, static_cast<double>(engine::Time::kMaxDelta));

  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    const double pageMs = anchorMs < 0.0 ? -1.0 : stamps_.TimeOf(e);
    if (pageMs >= 0.0 && !stampsSeen_) {
      stampsSeen_ = true;
      std::printf(
          "web: pointer events carry the browser's own time stamps (the first %.1f ms "
          "before the frame that read it)\n",
          now - pageMs);
    }
    const double time =
        pageMs < 0.0 ? engine::Input::kNow : anchorReal + (pageMs - anchorMs) / 1000.0;
    switch (input_.Handle(e, window_.letterbox(), time)) {
      case desktop::DesktopInput::Action::LayoutChanged:
        window_.RefreshLayout();
        break;
      default:  // fullscreen and quit are the browser's, not the page's
        break;
    }
  }
  // The browser's back, as the key a phone's back button is in SDL ("AC Back"): the same path
  // as every key.
  for (int n = beatsweep_page_backs_taken(); n > 0; --n) {
    SDL_Event back{};
    back.type = SDL_KEYDOWN;
    back.key.keysym.sym = SDLK_AC_BACK;
    input_.Handle(back, window_.letterbox(), engine::Input::kNow);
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
