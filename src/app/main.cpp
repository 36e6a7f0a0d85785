#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/run/AppOptions.h"
#include "app/run/HeadlessRunner.h"
#include "engine/Log.h"

#ifdef BEATSWEEP_HAS_DESKTOP
#include <memory>

#include "app/desktop/DesktopApp.h"
#include "app/run/AutoPlayer.h"
#include "app/run/GameSession.h"
#include "app/run/RouterSink.h"
#include "engine/World.h"
#include "engine/ui/UiInputRouter.h"

namespace {

int RunWindow(const AppOptions& options) {
  GameSession session(options);
  desktop::DesktopApp app(session.world());
  desktop::DesktopApp::Options o;
  o.window.fullscreen = options.fullscreen;
  o.targetFps = options.fps;
  o.quitAfter = options.quitAfter;
  o.screenshotPath = options.screenshotPath;
  o.screenshotAt = options.screenshotAt;
  o.keepRunningAfterScreenshot = options.quitAfter > 0;
  if (!app.Open(o)) {
    std::fprintf(stderr, "beatsweep: %s\n", app.error().c_str());
    return desktop::DesktopApp::kNoDisplayExitCode;
  }
  session.Start();

  std::unique_ptr<AutoPlayer> player;
  RouterSink sink(app.router());
  AutoPlayer::Skill skill;
  if (!options.autoplay.empty() && AutoPlayer::ParseSkill(options.autoplay, skill)) {
    player = std::make_unique<AutoPlayer>(skill, options.seed);
    app.beforeFrame = [&](double dt) { player->BeforeFrame(session.world(), sink, dt); };
  }
  const int code = app.Run();
  if (options.stats) std::printf("%s\n", app.stats().Report().c_str());
  return code;  // the session flushes the settings as it goes
}

}  // namespace
#endif

int main(int argc, char** argv) {
  ParsedOptions parsed = ParseAppOptions(argc, argv);
  if (parsed.exitNow) return *parsed.exitNow;
  const AppOptions& options = parsed.options;
  // Info lines (a dressed obstacle, a loaded file) are for developers: BEATSWEEP_LOG=info.
  const char* log = std::getenv("BEATSWEEP_LOG");
  engine::Log::SetVerbose(log && std::string_view(log) == "info");

  if (options.headless) {
    HeadlessRunner runner(options);
    const RunSummary summary = runner.Run();
    std::fputs((options.json ? summary.ToJson() + "\n" : summary.ToText()).c_str(), stdout);
    return summary.ending == "scene stalled" ? 1 : 0;
  }
#ifdef BEATSWEEP_HAS_DESKTOP
  return RunWindow(options);
#else
  std::fprintf(stderr,
               "beatsweep: this build has no window (built without SDL2). Run it headless: "
               "beatsweep --headless --autoplay perfect\n");
  return 2;
#endif
}
