#include "app/desktop/DesktopApp.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/desktop/Screenshot.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/preferences/Preferences.h"

namespace desktop {

namespace {
constexpr engine::LogTopic kLog{"window"};
constexpr engine::LogTopic kShotLog{"screenshot"};
}  // namespace

DesktopApp::DesktopApp(engine::World& world)
    : world_(&world),
      router_(std::make_unique<engine::UiInputRouter>(world)),
      input_(std::make_unique<DesktopInput>(world, *router_)) {}

void DesktopApp::SetWorld(engine::World& world) {
  timeBase_ += lastRealTime_;
  lastRealTime_ = 0.0;
  input_.reset();
  router_.reset();
  world_ = &world;
  router_ = std::make_unique<engine::UiInputRouter>(world);
  input_ = std::make_unique<DesktopInput>(world, *router_);
  anchored_ = false;
  redraw_ = true;
}

DesktopApp::~DesktopApp() {
  // Textures belong to the renderer: free them before the window takes it away.
  textures_.Close();
  texts_.Close();
  window_.Close();
}

bool DesktopApp::Open(const Options& options) {
  options_ = options;
  // In order of time; shots of the same time keep the order they were given in.
  shots_.clear();
  auto add = [this](const Options::Shot& shot) {
    const auto later =
        std::upper_bound(shots_.begin(), shots_.end(), shot.at,
                         [](double at, const Options::Shot& other) { return at < other.at; });
    shots_.insert(later, shot);
  };
  for (const Options::Shot& shot : options.screenshots) add(shot);
  if (!options.screenshotPath.empty()) add({options.screenshotPath, options.screenshotAt});
  nextShot_ = 0;
  pacer_ = FramePacer(options.targetFps, engine::Time::kMaxDelta);
  if (!window_.Open(options.window)) {
    error_ = "cannot open the game window: " + window_.error() +
             ". Run the game without a window with --headless, or start it where a display "
             "is available (set DISPLAY, or run it under xvfb-run).";
    return false;
  }
  // The software renderer may report vsync, but nothing waits in its presents.
  vsyncPaces_ = window_.vsync() && window_.rendererName() != "software";
  atlas_.Load(options.manifest.empty() ? SpriteAtlas::DefaultManifest()
                                       : std::filesystem::path(options.manifest));
  texts_.Open(window_.renderer());  // a missing font is logged and not fatal
  textures_.Open(window_.renderer(), &texts_);
  error_.clear();
  // What the window opened with counts as applied: a --fullscreen run is not turned back into
  // a window by the preference until the player changes it.
  const platform::Preferences::Values& prefs = platform::Preferences::Current().values();
  prefsFullscreen_ = prefs.fullscreen;
  prefsCap_ = prefs.frameRateCap;
  prefsVersion_ = 0;
  return true;
}

void DesktopApp::ApplyPreferences() {
  const platform::Preferences& prefs = platform::Preferences::Current();
  if (!options_.followPreferences || prefs.version() == prefsVersion_) return;
  prefsVersion_ = prefs.version();
  const platform::Preferences::Values& v = prefs.values();
  renderer_.SetVisualOffsetSeconds(static_cast<float>(v.visualOffsetMs) / 1000.0f);
  if (v.fullscreen != prefsFullscreen_) {
    prefsFullscreen_ = v.fullscreen;
    if (window_.fullscreen() != v.fullscreen) window_.ToggleFullscreen();
  }
  if (v.frameRateCap != prefsCap_) {
    prefsCap_ = v.frameRateCap;
    if (!options_.fixedFps) {
      pacer_.SetTargetFps(FpsForCap(v.frameRateCap));
      // Measure again whether vsync holds the loop to the new rate.
      vsyncPaces_ = window_.vsync() && window_.rendererName() != "software";
      frames_ = 0;
    }
  }
}

bool DesktopApp::RunFrame() {
  if (!window_.isOpen()) return false;
  ApplyPreferences();
  double dt = pacer_.BeginFrame();
  if (frames_++ > 0) meanInterval_ = frames_ == 2 ? dt : 0.9 * meanInterval_ + 0.1 * dt;
  if (vsyncPaces_ && frames_ > 30 && meanInterval_ < 0.9 * pacer_.period()) {
    vsyncPaces_ = false;
    kLog.Info(
        "the display refreshes faster than the target rate, or vsync "
        "does not hold presents; the loop paces itself");
  }

  ReadEvents();
  window_.RefreshLayout();
  if (beforeFrame) beforeFrame(dt);
  const double gameStart = pacer_.ElapsedInFrame();
  if (dt >= 0.0) world_->Frame(dt);
  lastRealTime_ = world_->time().realTime;
  // The world's realTime now stands for the instant this frame began.
  anchor_ = pacer_.frameStart();
  anchored_ = true;
  if (afterFrame) afterFrame();
  const double drawStart = pacer_.ElapsedInFrame();

  const double now = timeBase_ + world_->time().realTime;
  // A frame that would put the same pixels on the window is not drawn again: the window keeps
  // showing it, and a still menu costs a walk of the world instead of a redraw (and present) of
  // every pixel. A screenshot due this frame is always drawn.
  const bool shotDue = nextShot_ < shots_.size() && now >= shots_[nextShot_].at;
  const bool drew =
      renderer_.DrawIfChanged(window_.renderer(), *world_, window_.letterbox(), redraw_ || shotDue);
  redraw_ = false;
  if (nextShot_ < shots_.size() && now >= shots_[nextShot_].at) {
    for (; nextShot_ < shots_.size() && now >= shots_[nextShot_].at; ++nextShot_) {
      const std::string& path = shots_[nextShot_].path;
      if (!Screenshot::Save(window_.renderer(), path)) {
        screenshotFailed_ = true;
        continue;
      }
      kShotLog.Info("saved " + path);
      if (afterScreenshot) afterScreenshot(path);
    }
    if (nextShot_ == shots_.size() && !options_.keepRunningAfterScreenshot) stop_ = true;
  }
  const double presentStart = pacer_.ElapsedInFrame();
  if (drew) {
    SDL_RenderPresent(window_.renderer());
    stats_.FirstFrameShown();
  }
  const double end = pacer_.ElapsedInFrame();
  stats_.AddFrame(end, drawStart - gameStart, presentStart - drawStart, end - presentStart);

  if (options_.quitAfter > 0.0 && now >= options_.quitAfter) stop_ = true;
  if (world_->quitRequested()) stop_ = true;
  // Vsync holds only frames that present.
  if (!stop_ && (!vsyncPaces_ || !drew)) ReadEventsUntilDeadline();
  return !stop_;
}

const std::vector<ShownText>& DesktopApp::ShownTexts() {
  shown_.clear();
  auto box = [](const SDL_FRect& r) { return std::array<float, 4>{r.x, r.y, r.w, r.h}; };
  for (const UiLayer::PlacedText& t : renderer_.placedTexts()) {
    ShownText s{t.text->text, box(t.box), std::nullopt};
    if (t.parentObject) s.parent = box(t.parent);
    shown_.push_back(std::move(s));
  }
  return shown_;
}

double DesktopApp::InputClockNow() const {
  if (!anchored_) return engine::Input::kNow;
  return world_->time().realTime +
         std::chrono::duration<double>(FramePacer::Clock::now() - anchor_).count();
}

void DesktopApp::ReadEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // The window uncovered, resized or its renderer reset: draw the next frame whatever it is.
    if (e.type == SDL_WINDOWEVENT || e.type == SDL_RENDER_TARGETS_RESET ||
        e.type == SDL_RENDER_DEVICE_RESET)
      redraw_ = true;
    switch (input_->Handle(e, window_.letterbox(), InputClockNow())) {
      case DesktopInput::Action::ToggleFullscreen: {
        window_.ToggleFullscreen();
        // F11 is the player's choice too: the options show it and the next start keeps it.
        platform::Preferences& prefs = platform::Preferences::Current();
        platform::Preferences::Values v = prefs.values();
        v.fullscreen = prefsFullscreen_ = window_.fullscreen();
        prefs.Apply(v);
        break;
      }
      case DesktopInput::Action::LayoutChanged:
        window_.RefreshLayout();
        break;
      default:
        break;
    }
  }
}

void DesktopApp::ReadEventsUntilDeadline() {
  // Not a blind sleep to the next frame: events are read about every millisecond as they
  // arrive and stamped then, so a touch is judged by when it happened, not by the frame that
  // noticed it.
  constexpr auto kPoll = std::chrono::milliseconds(1);
  for (;;) {
    ReadEvents();
    const FramePacer::Clock::time_point now = FramePacer::Clock::now();
    const FramePacer::Clock::time_point deadline = pacer_.deadline();
    if (now >= deadline) return;
    std::this_thread::sleep_until(std::min(deadline, now + kPoll));
  }
}

int DesktopApp::Run() {
  while (RunFrame()) {
  }
  return screenshotFailed_ ? 1 : 0;
}

}  // namespace desktop
