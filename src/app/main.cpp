#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/run/AppOptions.h"
#include "app/run/HeadlessRunner.h"
#include "common/Trace.h"
#include "engine/Log.h"
#include "platform/sound/WavFileWriter.h"

namespace {

// A command line the game cannot run with: a bad flag or value (ParseAppOptions), a data
// folder that cannot hold the progress, no display for the window. The line saying which came
// before.
constexpr int kBadInputExitCode = 2;
// A run that could not write the trace or the WAV it was asked for did not do its job, even if
// the game itself played on: exit status 3 (the error line came when it happened).
constexpr int kOutputFailedExitCode = 3;

}  // namespace

#ifdef BEATSWEEP_HAS_DESKTOP
#include <memory>
#include <string>

#include "app/audio/SdlAudioOutput.h"
#include "app/desktop/DesktopApp.h"
#include "app/run/AutoPlayer.h"
#include "app/run/GameSession.h"
#include "app/run/MenuPilot.h"
#include "app/run/Replay.h"
#include "app/run/ReplayCheck.h"
#include "app/run/ReplayPlayer.h"
#include "app/run/ReplayRecorder.h"
#include "app/run/ReplayWatch.h"
#include "app/run/RouterSink.h"
#include "app/run/RunObserver.h"
#include "app/run/RunSummary.h"
#include "app/run/ScreenshotReport.h"
#include "engine/World.h"
#include "game/music/SoundPort.h"
#include "game/run/GameManager.h"
#include "platform/preferences/Preferences.h"

namespace {

int PlayInWindow(const AppOptions& options) {
  // --replay: the session starts from the replay's state and the replay plays it.
  std::unique_ptr<Replay> replay;
  if (!options.replayPath.empty()) {
    replay = std::make_unique<Replay>();
    if (const std::string why = ReplayPlayer::Load(options.replayPath, *replay); !why.empty()) {
      std::fprintf(stderr, "beatsweep: %s\n", why.c_str());
      return kBadInputExitCode;
    }
  }
  auto session = std::make_unique<GameSession>(options, replay.get());
  if (!session->usable()) return kBadInputExitCode;  // no data folder: one line said which
  // The speaker: SDL's callback pulls the mix and becomes the music's clock. Without a device
  // (or with --mute) the music engine keeps its beat on the frame clock, silent.
  auto audio = std::make_unique<SdlAudioOutput>(session->sound());
  desktop::DesktopApp app(session->world());
  desktop::DesktopApp::Options o;
  // The session has read the player's preferences; the command line wins for this run.
  const platform::Preferences::Values& prefs = platform::Preferences::Current().values();
  o.window.fullscreen = options.fullscreen || prefs.fullscreen;
  o.window.renderer = options.renderer;
  o.fixedFps = options.fpsGiven;
  o.targetFps = options.fpsGiven ? options.fps : desktop::DesktopApp::FpsForCap(prefs.frameRateCap);
  o.quitAfter = options.quitAfter;
  for (const ScreenshotRequest& shot : options.screenshots)
    o.screenshots.push_back({shot.path, shot.at});
  o.keepRunningAfterScreenshot = options.quitAfter > 0;
  if (!app.Open(o)) {
    std::fprintf(stderr, "beatsweep: %s\n", app.error().c_str());
    return desktop::DesktopApp::kNoDisplayExitCode;
  }
  if (!options.mute) audio->Open();  // once there is a window to play in
  // Before the first scene: every posting and every event from the start is in the replay.
  std::unique_ptr<ReplayRecorder> recorder;
  std::unique_ptr<ReplayPlayer> playback;
  const auto record = [&] {
    recorder = std::make_unique<ReplayRecorder>(
        *session, app.router(),
        ReplayRecorder::Start{"window", options.autoplay, options.seed, options.noIntro});
    recorder->KeepBestRuns(session->dataFolder());
  };
  // The Leaderboard screen's Watch (not while a --replay plays).
  std::unique_ptr<ReplayWatch> watch;
  if (replay) {
    playback = std::make_unique<ReplayPlayer>(*replay, session->world(), app.router(),
                                              &SoundPort::Current());
  } else {
    record();
    watch = std::make_unique<ReplayWatch>();
  }
  session->Start();

  std::unique_ptr<AutoPlayer> player;
  auto sink = std::make_unique<RouterSink>(app.router());
  AutoPlayer::Skill skill;
  if (!options.autoplay.empty() && AutoPlayer::ParseSkill(options.autoplay, skill)) {
    MenuPilot::Configure({options.shop, options.freeCoins});
    player = std::make_unique<AutoPlayer>(skill, options.seed);
    AutoPlayer::ParseAtOffer(options.continueChoice, player->screens().atOffer);
    player->screens().skipVideos = options.ads == "skip";
    // In the window the autoplay player keeps playing: a demo that restarts after each run.
    player->screens().anotherRun = true;
    player->screens().toMenu = !options.shop.empty();
  }
  // The trace's game events (hits, gestures, phases) come from the observer, as headless.
  RunSummary summary;
  std::unique_ptr<RunObserver> observer;
  if (Trace::On()) observer = std::make_unique<RunObserver>(summary);
  // After each World::Frame, once (a window frame in which a replay waited ran none).
  uint64_t observed = 0;
  const auto observe = [&] {
    const uint64_t frame = session->world().time().frameCount;
    if (!observer || frame == observed) return;
    observed = frame;
    if (GameManager::gameManager) observer->Attach();
    observer->AfterFrame();
  };
  // A replay plays at its recorded pace (ReplayPlayer::FramesDue): the frames due by the
  // window's clock, all but the last right here, each with its own events and delta, the last as
  // this window frame's World::Frame; none (dt < 0) while the replay is ahead of the clock.
  // False once it has no frame left to give.
  constexpr size_t kMostFramesAWindowFrame = 8;
  const auto pace = [&](auto& replayed, double& dt) {
    const size_t due = replayed.FramesDue(dt, kMostFramesAWindowFrame);
    dt = -1;
    for (size_t i = 0; i < due; ++i) {
      double delta = 0;
      if (!replayed.BeforeFrame(delta)) return false;
      if (i + 1 == due) {
        dt = delta;
        break;
      }
      session->world().Frame(delta);
      observe();
    }
    return true;
  };
  // Once a replay is over the game stands still on its last frame for two seconds and the
  // window closes (a watched run goes back to the Leaderboard screen instead, or at once when
  // the player leaves it).
  int afterReplay = 0;
  bool watchOver = false;
  app.beforeFrame = [&](double& dt) {
    if (watch && watch->watching()) {
      if (watch->leaveAsked()) {
        dt = -1;
        watchOver = true;
      } else if ((!pace(*watch, dt) || watch->over()) && ++afterReplay > 120) {
        watchOver = true;
      }
      return;
    }
    if (playback) {
      if (pace(*playback, dt) && !playback->done() && !playback->diverged()) return;
      if (afterReplay++ == 0 && playback->diverged())
        std::fprintf(stderr, "beatsweep: %s\n", playback->divergence().c_str());
      if (afterReplay > 120) session->world().Quit();
      return;
    }
    if (player) player->BeforeFrame(session->world(), *sink, dt);
    recorder->BeginFrame(dt);
  };
  // The window's trace is read while the game plays (a test waiting for an obstacle, tail -f), so
  // it is flushed once a frame: a killed run keeps all but its last frame.
  // The audio offset follows the options screen while the game runs (a slider, a calibration).
  uint64_t offsetVersion = platform::Preferences::Current().version();
  app.afterFrame = [&] {
    const platform::Preferences& p = platform::Preferences::Current();
    if (p.version() != offsetVersion) {
      offsetVersion = p.version();
      if (audio->offsetMs() != p.values().audioOffsetMs)
        audio->SetOffsetMs(p.values().audioOffsetMs);
    }
    if (!observer) return;
    observe();
    Trace::Flush();
  };
  app.afterScreenshot = [&](const std::string& path) {
    WriteScreenshotReport(session->world(), path, &app.ShownTexts());
  };
  // --record FILE: the live game's recording, written at the end (and as a watch begins, so
  // that the file holds the latest stretch of live play whenever the window closes).
  const auto writeRecord = [&]() -> bool {
    if (!recorder || options.recordPath.empty()) return true;
    Replay::Result result;
    result.score = recorder->lastBest();
    result.best = GameManager::GetMaxScore();
    result.ending = "quit";
    result.gestures = player ? player->gesturesStarted() : 0;
    if (const std::string failure = recorder->Write(options.recordPath, result); !failure.empty()) {
      std::fprintf(stderr, "beatsweep: the replay was not written to %s: %s\n",
                   options.recordPath.c_str(), failure.c_str());
      return false;
    }
    return true;
  };
  bool recordFailed = false;
  // Swaps the session between frames: the old one goes (the live one flushing the progress),
  // the process state is reset as at a start, and the new one takes the window.
  const auto swapSession = [&](const Replay* watched) {
    audio->Close();
    recorder.reset();
    observer.reset();
    sink.reset();
    session.reset();
    ReplayCheck::ResetProcess();
    session = std::make_unique<GameSession>(options, watched);
    if (!session->usable()) return false;
    app.SetWorld(session->world());
    sink = std::make_unique<RouterSink>(app.router());
    audio = std::make_unique<SdlAudioOutput>(session->sound());
    if (!options.mute) audio->Open();
    offsetVersion = 0;  // the new output takes the player's offset at the next frame
    observed = 0;
    if (watched)
      watch->Begin(session->world(), app.router(), &SoundPort::Current());
    else
      record();
    if (Trace::On()) observer = std::make_unique<RunObserver>(summary);
    session->Start();
    return true;
  };
  bool reopenBoard = false;
  while (app.RunFrame()) {
    // Back where the watch began: the menu has had its first frame, and the screen opens.
    if (reopenBoard) {
      reopenBoard = false;
      ReplayWatch::OpenLeaderboard(session->world());
    }
    if (watch && watch->asked()) {
      recordFailed = !writeRecord() || recordFailed;
      afterReplay = 0;
      if (!swapSession(&watch->replay())) break;
    } else if (watchOver) {
      watchOver = false;
      watch->End();
      if (!swapSession(nullptr)) break;
      reopenBoard = true;
    }
  }
  const int code = app.status();
  if (!writeRecord()) recordFailed = true;
  if (watch) watch->End();
  recorder.reset();
  playback.reset();
  audio->Close();  // before the session takes the sound engine down
  if (options.stats)
    std::printf("%s  renderer %s\n", app.stats().Report().c_str(),
                app.window().rendererChoice().c_str());
  if (recordFailed) return kOutputFailedExitCode;
  return code;  // the session flushes the settings as it goes
}

int RunWindow(const AppOptions& options) {
  // Opened before the session, as headless, so the first scene's lines are in it; closed after
  // the session, whose teardown may still write.
  if (!options.tracePath.empty()) Trace::Open(options.tracePath.c_str());
  const int code = PlayInWindow(options);
  Trace::Close();
  return code;
}

}  // namespace
#endif

namespace {

int WithOutputs(int code) {
  if (code != 0) return code;
  return Trace::writeFailed() || platform::sound::WavFileWriter::AnyFailed() ? kOutputFailedExitCode
                                                                             : 0;
}

}  // namespace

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
    if (summary.ending == RunSummary::kNoDataFolder) return kBadInputExitCode;
    if (summary.ending == HeadlessRunner::kReplayUnusable) return kBadInputExitCode;
    std::fputs((options.json ? summary.ToJson() + "\n" : summary.ToText()).c_str(), stdout);
    if (runner.recordFailed()) return kOutputFailedExitCode;
    return WithOutputs(summary.ending == "scene stalled" || summary.ending == "diverged" ? 1 : 0);
  }
#ifdef BEATSWEEP_HAS_DESKTOP
  return WithOutputs(RunWindow(options));
#else
  std::fprintf(stderr,
               "beatsweep: this build has no window (built without SDL2). Run it headless: "
               "beatsweep --headless --autoplay perfect\n");
  return kBadInputExitCode;
#endif
}
