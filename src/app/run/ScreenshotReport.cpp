/*
 * Writes a JSON file describing what the world holds at the moment a picture is taken, so the two
 * can be compared. WriteScreenshotReport gathers time, phase, score, player, obstacles in view
 * and, if given, the texts drawn, while ScreensReport adds the state of the menus and overlays.
 * Everything is read from live objects by name or through their singletons. Whatever is absent
 * keeps its default of null, false or 0, so the main keys are present in any scene.
 */
#include "app/run/ScreenshotReport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <set>
#include <string>

#include "common/Enums.h"
#include "common/Tags.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/obstacles/ObjectSuperClass.h"
#include "game/player/Player_AnimationController.h"
#include "game/run/GameManager.h"
#include "game/scoring/Lifebar_Script.h"
#include "game/scoring/Score.h"
#include "game/screens/GameOver.h"

namespace {

constexpr engine::LogTopic kLog{"screenshot"};

// The screens over a run: the continue offer and its countdown, the game-over screen with the
// polaroid, score and coins it shows, the pause menu, the count-in, and a video on screen.
nlohmann::ordered_json ScreensReport(engine::World& world) {
  using json = nlohmann::ordered_json;
  // Null means the object was not found or carries no Text; an empty string means the text is
  // there but blank.
  auto text = [&](const char* name) -> json {
    engine::SceneObject* o = world.Find(name);
    auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
    return t ? json(t->text) : json(nullptr);
  };
  // The flags rest on World::Find, which passes over inactive objects, so a panel that exists but
  // is hidden reads as false. An ordered_json keeps the keys in the order written here.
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
  // Scenes without a GameOver object keep the defaults set above: false and null.
  if (const GameOver* over = GameOver::gameOverMenu.get()) {
    screens["gameOver"] = over->gameOverShown();
    if (engine::SceneObject* o = world.Find(GameOver::kCleanLevel))
      if (auto* image = o->GetComponent<engine::Image>()) screens["polaroid"] = image->sprite;
  }
  return screens;
}

}  // namespace

void WriteScreenshotReport(engine::World& world, const std::string& picture,
                           const std::vector<ShownText>* texts) {
  using json = nlohmann::ordered_json;
  const engine::Time& time = world.time();
  json report{{"picture", picture},        {"frame", time.frameCount},
              {"time", time.time},  // scaled, as the trace's "t"
              {"realTime", time.realTime}, {"scene", world.sceneName()},
              {"phase", nullptr},          {"score", nullptr},
              {"life", Lifebar_Script::HP}};
  if (GameManager* gm = GameManager::gameManager.get())
    report["phase"] = ToString(gm->currentPhase);
  // This is the text on screen, not the number held by Score, so it shows what the picture shows.
  if (engine::SceneObject* o = world.Find(Score::kCurrentScore))
    if (auto* text = o->GetComponent<engine::Text>()) report["score"] = text->text;
  json banner{{"active", false}, {"alpha", 0.0}};
  // The banner is looked up even while inactive, and its alpha is reported only when it is active.
  // A hidden banner therefore gives 0 even if its image still holds an opaque colour.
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
  // Without a main camera there is no view to test against, and the obstacle list stays empty.
  if (engine::Camera* camera = engine::Camera::main()) {
    const engine::Vec2 c = camera->object().position();
    const float hw = camera->halfWidth(), hh = camera->halfHeight();
    for (const auto& holder : world.objects()) {
      // Destroyed objects can still be in the world's list, so they are dropped before their
      // components are asked for.
      engine::SceneObject* obj = holder.get();
      if (obj->destroyed() || !obj->activeInHierarchy() || !obj->CompareTag(tags::kObject))
        continue;
      auto* obstacle = obj->GetComponent<ObjectSuperClass>();
      auto* sprite = obj->GetComponent<engine::SpriteRenderer>();
      if (!obstacle || !sprite || !sprite->visible()) continue;
      const engine::SpriteRenderer::Quad q = sprite->WorldQuad();
      // Skips sprites wholly outside the view; one that overlaps or just touches an edge stays.
      // With the camera at x 0 and a half width of 5, a sprite of half width 1.5 centred at 6
      // reaches in to 4.5 and is kept, while one centred at 7 stops at 5.5 and is skipped.
      if (q.center.x + q.halfSize.x < c.x - hw || q.center.x - q.halfSize.x > c.x + hw ||
          q.center.y + q.halfSize.y < c.y - hh || q.center.y - q.halfSize.y > c.y + hh)
        continue;
      const char* kind = ToString(obstacle->objectType);
      // The set holds each kind once, in alphabetical order, while the obstacles array keeps one
      // entry per object in the world's order.
      kinds.insert(kind);
      // The position is the object's own, not the sprite's centre used in the test above, so it
      // can lie outside the view.
      obstacles.push_back({{"kind", kind},
                           {"x", obj->position().x},
                           {"y", obj->position().y},
                           {"cleaned", obstacle->wasDisabled}});
    }
  }
  report["obstacles"] = std::move(obstacles);
  report["kinds"] = kinds;
  // A null pointer leaves the "texts" key out altogether; an empty vector writes an empty array.
  if (texts) {
    // Coordinates are rounded to the nearest whole number, halves away from zero: 12.5 becomes 13.
    auto box = [](const std::array<float, 4>& b) {
      json a = json::array();
      for (float v : b) a.push_back(std::lround(v));
      return a;
    };
    json shown = json::array();
    for (const ShownText& t : *texts)
      shown.push_back({{"text", t.text},
                       {"box", box(t.box)},
                       {"parent", t.parent ? box(*t.parent) : json(nullptr)}});
    report["texts"] = std::move(shown);
  }

  // The suffix is added to the full picture name, so "shot.png" gives "shot.png.json". An existing
  // report of that name is replaced.
  const std::string path = picture + ".json";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The replace handler turns invalid UTF-8 in a text into the replacement character; the default
  // handler would throw. Other non-ASCII characters are written as they are, not escaped.
  out << report.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
  // A file that could not be opened leaves the stream failed, so the write above did nothing. The
  // error goes to the log and the caller carries on.
  if (!out) kLog.Error("cannot write '" + path + "'; check the folder");
}
