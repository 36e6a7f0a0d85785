#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop/DesktopInput.h"
#include "app/desktop/DesktopWindow.h"
#include "app/desktop/FramePacer.h"
#include "app/desktop/FrameStats.h"
#include "app/desktop/SpriteAtlas.h"
#include "app/desktop/TextCache.h"
#include "app/desktop/TextureCache.h"
#include "app/desktop/WorldRenderer.h"
#include "app/run/ScreenshotReport.h"
#include "engine/ui/UiInputRouter.h"

namespace engine {
class World;
}

namespace desktop {

// The desktop front end of any World: a window, its input and its drawing, in one loop.
//
// Each frame: poll SDL's events (into the UI router and the world's Input), the optional
// beforeFrame hook (an autoplay player in the window), World::Frame with the measured real
// delta, draw, an optional screenshot, present, then sleep to the target rate. The game only
// ever sees the delta, never the wall clock.
//
//   desktop::DesktopApp app(world);
//   if (!app.Open(options)) {
//     std::fprintf(stderr, "beatsweep: %s\n", app.error().c_str());
//     return desktop::DesktopApp::kNoDisplayExitCode;
//   }
//   const int code = app.Run();   // until the window closes or the game quits
//   settings.Flush();             // the caller's: closing the window keeps what was saved
//   if (options.stats) std::printf("%s\n", app.stats().Report().c_str());
class DesktopApp {
 public:
  static constexpr int kNoDisplayExitCode = 2;

  struct Options {
    DesktopWindow::Options window;
    double targetFps = 60.0;
    // Stops after this many seconds of the game's real time (0: until closed).
    double quitAfter = 0.0;
    // --screenshot FILE --at SECONDS: for each, the first frame at or after `at` seconds of
    // the game's real time is saved as a PNG (shots due by the same frame all save that frame).
    // Once the last one is written the run ends, unless keepRunning.
    struct Shot {
      std::string path;
      double at = 0.0;
    };
    std::vector<Shot> screenshots;
    // One more shot, for callers that take a single one.
    std::string screenshotPath;
    double screenshotAt = 0.0;
    bool keepRunningAfterScreenshot = false;
    // Where the sprites' manifest is (default SpriteAtlas::DefaultManifest()).
    std::string manifest;
    // Follow the player's preferences (platform::Preferences) as they change: fullscreen, the
    // frame-rate cap (unless `fixedFps`: a --fps of the command line wins for the run) and the
    // visual offset.
    bool followPreferences = true;
    bool fixedFps = false;
  };
  // The pacer's rate for a frame-rate cap: the cap, or for 0 ("unlimited with vsync") a
  // ceiling of 1000 that only matters where vsync does not hold presents.
  static double FpsForCap(int cap) { return cap > 0 ? cap : 1000.0; }

  explicit DesktopApp(engine::World& world);
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  // Opens the window, loads the sprite manifest and the fonts. False when there is no
  // display: error() is then a whole sentence for the user that names the headless run.
  // A missing font or manifest is not fatal (logged; placeholders and no text).
  bool Open(const Options& options);
  const std::string& error() const { return error_; }

  // Runs frames until the world quits or the window closes. Returns 0, or 1 when a screenshot
  // was asked for and could not be written (the others are still taken).
  int Run();
  // One frame of the loop (tests, or a caller with a loop of its own); false once it should
  // stop.
  bool RunFrame();
  // What Run returns: 0, or 1 once a screenshot could not be written.
  int status() const { return screenshotFailed_ ? 1 : 0; }

  // Called each frame after events and before World::Frame, with the frame's delta, which it
  // may change (a replay plays its own frames' deltas); a negative delta runs no World::Frame
  // this time (a replay ahead of the window's clock waits), and the picture stays.
  std::function<void(double&)> beforeFrame;
  // Called each frame after World::Frame, before drawing.
  std::function<void()> afterFrame;
  // Called after each screenshot is written, with its path, before the frame is presented:
  // the world still holds what the picture shows (the caller may write that down beside it).
  std::function<void(const std::string&)> afterScreenshot;

  // Plays `world` from the next frame on, in place of the one given so far (watching a replay
  // and back): a new router and input for it, pointers and keys held on the old one let go.
  // The old world may be gone already. --quit-after and the screenshots' times keep counting
  // on from the old world's last frame.
  void SetWorld(engine::World& world);

  engine::UiInputRouter& router() { return *router_; }
  DesktopWindow& window() { return window_; }
  WorldRenderer& renderer() { return renderer_; }
  TextCache& texts() { return texts_; }
  // The texts the last frame showed, for a screenshot's report (read before the next frame).
  const std::vector<ShownText>& ShownTexts();
  const FrameStats& stats() const { return stats_; }
  FrameStats& stats() { return stats_; }

 private:
  engine::World* world_;
  double timeBase_ = 0.0;      // the real time of the worlds played before this one
  double lastRealTime_ = 0.0;  // this world's real time after its last frame
  Options options_;
  std::string error_;
  DesktopWindow window_;
  SpriteAtlas atlas_;
  TextCache texts_;
  TextureCache textures_{atlas_};
  WorldRenderer renderer_{textures_, texts_};
  std::unique_ptr<engine::UiInputRouter> router_;
  std::unique_ptr<DesktopInput> input_;
  FramePacer pacer_;
  FrameStats stats_;
  // Whether presents wait for the display (a real vsync): the pacer then does not sleep as
  // well, which would drift against the display's own rate and now and then miss a refresh.
  // Checked as it runs: a vsync that turns out not to hold the loop to the target rate (a
  // 144 Hz display, a driver that only claims it) hands pacing back to the pacer.
  bool vsyncPaces_ = false;
  double meanInterval_ = 0.0;
  uint64_t frames_ = 0;
  std::vector<Options::Shot> shots_;  // in order of time
  std::vector<ShownText> shown_;
  size_t nextShot_ = 0;
  bool screenshotFailed_ = false;
  bool stop_ = false;
  bool redraw_ = false;  // the next frame is drawn even if it looks the same
  // Every waiting event to the game, stamped as it is read.
  void ReadEvents();
  // After present: reads events about every millisecond until the frame's deadline.
  void ReadEventsUntilDeadline();
  // Now on the game's input clock: the world's realTime is the instant the last frame began.
  double InputClockNow() const;
  FramePacer::Clock::time_point anchor_{};
  bool anchored_ = false;
  // The preferences last applied (their version, and the values whose change acts).
  void ApplyPreferences();
  uint64_t prefsVersion_ = 0;
  bool prefsFullscreen_ = false;
  int prefsCap_ = -1;
};

}  // namespace desktop
