#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/run/AppOptions.h"
#include "app/run/HeadlessRunner.h"
#include "common/Trace.h"
#include "engine/Log.h"
#include "platform/sound/WavFileWriter.h"

#ifdef BEATSWEEP_HAS_DESKTOP
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "app/audio/SdlAudioOutput.h"
#include "app/desktop/DesktopApp.h"
#include "app/run/AutoPlayer.h"
#include "app/run/MenuPilot.h"
#include "app/run/GameSession.h"
#include "app/run/RouterSink.h"
#include "app/run/RunObserver.h"
#include "app/run/RunSummary.h"
#include "common/Enums.h"
#include "common/Tags.h"
#include "common/Trace.h"
#include "engine/Camera.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiInputRouter.h"
#include "game/GameManager.h"
#include "obstacles/ObjectSuperClass.h"
#include "platform/preferences/Preferences.h"
#include "player/Player_AnimationController.h"
#include "scoring/Lifebar_Script.h"
#include "scoring/Score.h"
#include "screens/ContinueScreen.h"
#include "screens/GameOver.h"

namespace {

nlohmann::ordered_json ScreensReport(engine::World& world);

// What a screenshot shows, written beside it as <picture>.json, so that a check of the picture
// need not guess from pixels: the game time, the scene and phase, the score text on screen,
// the life, the stage banner, and the obstacles (objects tagged "Object") whose sprite lies at
// least partly inside the camera's view.
void WriteScreenshotReport(engine::World& world, const std::string& picture) {
  using json = nlohmann::ordered_json;
  const engine::Time& time = world.time();
  json report{{"picture", picture},
              {"frame", time.frameCount},
              {"time", time.time},  // scaled, as the trace's "t"
              {"realTime", time.realTime},
              {"scene", world.sceneName()},
              {"phase", nullptr},
              {"score", nullptr},
              {"life", Lifebar_Script::HP}};
  if (GameManager* gm = GameManager::gameManager.get())
    report["phase"] = ToString(gm->currentPhase);
  if (engine::SceneObject* o = world.Find(Score::kCurrentScore))
    if (auto* text = o->GetComponent<engine::Text>()) report["score"] = text->text;
  json banner{{"active", false}, {"alpha", 0.0}};
  if (engine::SceneObject* o = world.FindIncludingInactive(Score::kStageCleared)) {
    banner["active"] = o->activeInHierarchy();
    if (auto* image = o->GetComponent<engine::Image>(); image && o->activeInHierarchy())
      banner["alpha"] = image->color.a;
  }
  report["stageCleared"] = banner;
  // The cleaner: his animation state and the sprite he draws (null outside the game scene).
  json player{{"state", nullptr}, {"sprite", nullptr}};
  if (engine::SceneObject* o = world.Find(Player_AnimationController::kObjectName)) {
    if (auto* anim = o->GetComponent<engine::Animator>())
      player["state"] = anim->currentStateName();
    if (auto* sprite = o->GetComponent<engine::SpriteRenderer>()) player["sprite"] = sprite->sprite;
  }
  report["player"] = player;
  report["screens"] = ScreensReport(world);

  json obstacles = json::array();
  std::set<std::string> kinds;
  if (engine::Camera* camera = engine::Camera::main()) {
    const engine::Vec2 c = camera->object().position();
    const float hw = camera->halfWidth(), hh = camera->halfHeight();
    for (const auto& holder : world.objects()) {
      engine::SceneObject* obj = holder.get();
      if (obj->destroyed() || !obj->activeInHierarchy() || !obj->CompareTag(tags::kObject))
        continue;
      auto* obstacle = obj->GetComponent<ObjectSuperClass>();
      auto* sprite = obj->GetComponent<engine::SpriteRenderer>();
      if (!obstacle || !sprite || !sprite->visible()) continue;
      const engine::SpriteRenderer::Quad q = sprite->WorldQuad();
      if (q.center.x + q.halfSize.x < c.x - hw || q.center.x - q.halfSize.x > c.x + hw ||
          q.center.y + q.halfSize.y < c.y - hh || q.center.y - q.halfSize.y > c.y + hh)
        continue;
      const char* kind = ToString(obstacle->objectType);
      kinds.insert(kind);
      obstacles.push_back({{"kind", kind},
                           {"x", obj->position().x},
                           {"y", obj->position().y},
                           {"cleaned", obstacle->wasDisabled}});
    }
  }
  report["obstacles"] = std::move(obstacles);
  report["kinds"] = kinds;

  const std::string path = picture + ".json";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << report.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
  if (!out) engine::Log::Error("screenshot: cannot write '" + path + "'; check the folder");
}

// The screens over a run: the continue offer and its countdown, the game-over screen with the
// polaroid, score and coins it shows, the pause menu, the count-in, and a video on screen.
nlohmann::ordered_json ScreensReport(engine::World& world) {
  using json = nlohmann::ordered_json;
  auto text = [&](const char* name) -> json {
    engine::SceneObject* o = world.Find(name);
    auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
    return t ? json(t->text) : json(nullptr);
  };
  json screens{{"offer", world.Find("ContinuePanel") != nullptr},
               {"counter", text("CounterText")},
               {"wallet", text("WalletText")},
               {"gameOver", false},
               {"polaroid", nullptr},
               {"yourScore", text(GameOver::kYourScore)},
               {"coinsText", text(GameOver::kCoinsText)},
               {"newHighscore", world.Find(Score::kNewHighscoreText) != nullptr},
               {"paused", GameOver::GetPaused()},
               {"pauseMenu", world.Find("PauseMenu") != nullptr},
               {"countIn", text("CountInText")},
               {"video", world.Find("HouseAd") != nullptr},
               {"timeScale", world.time().timeScale}};
  if (const GameOver* over = GameOver::gameOverMenu.get()) {
    screens["gameOver"] = over->gameOverShown();
    if (engine::SceneObject* o = world.Find(GameOver::kCleanLevel))
      if (auto* image = o->GetComponent<engine::Image>()) screens["polaroid"] = image->sprite;
  }
  return screens;
}

int PlayInWindow(const AppOptions& options) {
  GameSession session(options);
  // The speaker: SDL's callback pulls the mix and becomes the music's clock. Without a device
  // (or with --mute) the music engine keeps its beat on the frame clock, silent.
  SdlAudioOutput audio(session.sound());
  desktop::DesktopApp app(session.world());
  desktop::DesktopApp::Options o;
  // The session has read the player's preferences; the command line wins for this run.
  const platform::Preferences::Values& prefs = platform::Preferences::Current().values();
  o.window.fullscreen = options.fullscreen || prefs.fullscreen;
  o.window.renderer = options.renderer;
  o.fixedFps = options.fpsGiven;
  o.targetFps = options.fpsGiven ? options.fps
                                 : desktop::DesktopApp::FpsForCap(prefs.frameRateCap);
  o.quitAfter = options.quitAfter;
  for (const ScreenshotRequest& shot : options.screenshots)
    o.screenshots.push_back({shot.path, shot.at});
  o.keepRunningAfterScreenshot = options.quitAfter > 0;
  if (!app.Open(o)) {
    std::fprintf(stderr, "beatsweep: %s\n", app.error().c_str());
    return desktop::DesktopApp::kNoDisplayExitCode;
  }
  if (!options.mute) audio.Open();  // once there is a window to play in
  session.Start();

  std::unique_ptr<AutoPlayer> player;
  RouterSink sink(app.router());
  AutoPlayer::Skill skill;
  if (!options.autoplay.empty() && AutoPlayer::ParseSkill(options.autoplay, skill)) {
    MenuPilot::Configure({options.shop, options.freeCoins});
    player = std::make_unique<AutoPlayer>(skill, options.seed);
    AutoPlayer::ParseAtOffer(options.continueChoice, player->screens().atOffer);
    player->screens().skipVideos = options.ads == "skip";
    // In the window the autoplay player keeps playing: a demo that restarts after each run.
    player->screens().anotherRun = true;
    player->screens().toMenu = !options.shop.empty();
    app.beforeFrame = [&](double dt) { player->BeforeFrame(session.world(), sink, dt); };
  }
  // The trace's game events (hits, gestures, phases) come from the observer, as headless. The
  // window's trace is read while the game plays (a test waiting for an obstacle, tail -f), so it
  // is flushed once a frame: a killed run keeps all but its last frame.
  RunSummary summary;
  std::unique_ptr<RunObserver> observer;
  if (Trace::On()) observer = std::make_unique<RunObserver>(summary);
  // The audio offset follows the options screen while the game runs (a slider, a calibration).
  uint64_t offsetVersion = platform::Preferences::Current().version();
  app.afterFrame = [&] {
    const platform::Preferences& p = platform::Preferences::Current();
    if (p.version() != offsetVersion) {
      offsetVersion = p.version();
      if (audio.offsetMs() != p.values().audioOffsetMs) audio.SetOffsetMs(p.values().audioOffsetMs);
    }
    if (!observer) return;
    if (GameManager::gameManager) observer->Attach();
    observer->AfterFrame();
    Trace::Flush();
  };
  app.afterScreenshot = [&](const std::string& path) {
    WriteScreenshotReport(session.world(), path);
  };
  const int code = app.Run();
  audio.Close();  // before the session takes the sound engine down
  if (options.stats)
    std::printf("%s  renderer %s\n", app.stats().Report().c_str(),
                app.window().rendererChoice().c_str());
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

// A run that could not write the trace or the WAV it was asked for did not do its job, even if
// the game itself played on: exit status 3 (the error line came when it happened).
constexpr int kOutputFailedExitCode = 3;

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
    std::fputs((options.json ? summary.ToJson() + "\n" : summary.ToText()).c_str(), stdout);
    return WithOutputs(summary.ending == "scene stalled" ? 1 : 0);
  }
#ifdef BEATSWEEP_HAS_DESKTOP
  return WithOutputs(RunWindow(options));
#else
  std::fprintf(stderr,
               "beatsweep: this build has no window (built without SDL2). Run it headless: "
               "beatsweep --headless --autoplay perfect\n");
  return 2;
#endif
}
