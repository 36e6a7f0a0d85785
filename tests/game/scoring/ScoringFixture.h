/*
 * Builds just the scoring objects under a bare canvas, so tests can drive the score and the life
 * bar in fixed steps without loading a whole scene. SetUp installs the leaderboard before the
 * build, then takes the two scripts from their statics and the slider from the bar's own object.
 * Tests move time with the step helpers and read texts by object name.
 */
#pragma once

#include <string>

#include "engine/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/scoring/Lifebar_Script.h"
#include "game/scoring/RecordingLeaderboard.h"
#include "game/scoring/Score.h"
#include "platform/GameConfig.h"
#include "platform/leaderboard/LeaderboardService.h"
#include "scenes/GameSceneParts.h"
#include "support/EngineFixture.h"

// The game scene's scoring part as the scene builds it (texts, life bar, highlight, banner and
// the score), with a recording leaderboard. Frames are one physics step (0.02 s) each.
class ScoringFixture : public EngineFixture {
 protected:
  static constexpr double kStep = 0.02;

  void SetUp() override {
    EngineFixture::SetUp();
    platform::LeaderboardService::SetClient(&board);
    platform::GameConfig::Reset();
    scenes::GameSceneRoots roots;
    roots.canvas = Make("Canvas");
    roots.canvas->AddComponent<engine::Canvas>();
    roots.canvas->AddComponent<engine::RectTransform>();
    world().BeginBuild();
    scenes::BuildScoring(world(), roots);
    world().EndBuild();
    score = Score::score.get();
    bar = Lifebar_Script::lifebar_script.get();
    ASSERT_NE(score, nullptr);
    ASSERT_NE(bar, nullptr);
    slider = bar->object().GetComponent<engine::Slider>();
    highlight = world().Find("CleaningAreaStart")->GetComponent<engine::SpriteRenderer>();
  }

  // The engine side goes down first, while the leaderboard client is still installed.
  void TearDown() override {
    EngineFixture::TearDown();
    platform::LeaderboardService::Reset();
    platform::GameConfig::Reset();
  }

  // Past the 2.86 s intro, with life back at `hp` afterwards.
  void PastIntro(float hp = 50.0f) {
    // At 0.02 s a step, 2.9 s is 145 steps. HP is written after them, so it replaces whatever
    // value they left.
    StepSeconds(2.9, kStep);
    Lifebar_Script::HP = hp;
  }
  void PhysicsSteps(int n) { Step(n, kStep); }

  std::string TextOf(const std::string& name) {
    // A missing object or text comes back as a readable marker, so a failed comparison names what
    // was absent.
    engine::SceneObject* obj = world().FindIncludingInactive(name);
    if (!obj) return "<no object " + name + ">";
    auto* t = obj->GetComponent<engine::Text>();
    return t ? t->text : "<no text on " + name + ">";
  }

  RecordingLeaderboard board;
  Score* score = nullptr;
  Lifebar_Script* bar = nullptr;
  engine::Slider* slider = nullptr;
  engine::SpriteRenderer* highlight = nullptr;
};
