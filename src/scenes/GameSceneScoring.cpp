#include <memory>
#include <string>

#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/scoring/Lifebar_Script.h"
#include "game/scoring/Score.h"
#include "scenes/GameLayout.h"
#include "scenes/GameScene.h"
#include "scenes/GameSceneParts.h"

namespace scenes {
namespace {

// The shadow twin of every score text: the same string, dark, a few pixels down and right,
// drawn first so the bright text sits on top of it.
constexpr engine::Vec2 kShadowOffset{5.0f, -5.0f};
constexpr engine::Color kShadow{0.08f, 0.08f, 0.16f, 0.85f};

engine::RectTransform* Place(engine::SceneObject* obj, engine::Vec2 anchor, engine::Vec2 pivot,
                             engine::Vec2 position, engine::Vec2 size) {
  auto* rect = obj->AddComponent<engine::RectTransform>();
  rect->anchorMin = rect->anchorMax = anchor;
  rect->pivot = pivot;
  rect->anchoredPosition = position;
  rect->sizeDelta = size;
  return rect;
}

engine::Text* AddText(engine::SceneObject* obj, std::string text, int fontSize, engine::Color color,
                      engine::TextAlignment alignment) {
  auto* t = obj->AddComponent<engine::Text>(std::move(text));
  t->fontSize = fontSize;
  t->bold = true;
  t->color = color;
  t->alignment = alignment;
  return t;
}

// "<name> Back" then "<name>", with the same start text.
void TextWithTwin(engine::World& world, engine::SceneObject* parent, const std::string& name,
                  const std::string& text, engine::Vec2 anchor, engine::Vec2 pivot,
                  engine::Vec2 position, engine::Vec2 size, int fontSize,
                  engine::TextAlignment alignment) {
  engine::SceneObject* back = world.CreateObject(name + Score::kBackSuffix, parent);
  Place(back, anchor, pivot, position + kShadowOffset, size);
  AddText(back, text, fontSize, kShadow, alignment);
  engine::SceneObject* front = world.CreateObject(name, parent);
  Place(front, anchor, pivot, position, size);
  AddText(front, text, fontSize, engine::Color::White(), alignment);
}

// The banner: hidden (alpha 0) at rest; each "Music N" trigger fades it in, holds it and fades
// it out, then returns to rest, so the score never has to hide it.
std::shared_ptr<const engine::AnimatorController> StageClearedController(int musicCount) {
  auto c = std::make_shared<engine::AnimatorController>("StageCleared");
  engine::AnimationClip hidden("Hidden", 1.0f);
  hidden.AddAlphaKey(0.0f, 0.0f);
  c->AddState("Hidden", std::move(hidden));
  engine::AnimationClip show("Show", 3.0f);
  show.AddAlphaKey(0.0f, 0.0f)
      .AddAlphaKey(0.4f, 1.0f)
      .AddAlphaKey(2.4f, 1.0f)
      .AddAlphaKey(3.0f, 0.0f);
  show.AddScaleKey(0.0f, {0.6f, 0.6f}).AddScaleKey(0.4f, {1.0f, 1.0f});
  c->AddState("Show", std::move(show), /*loop=*/false);
  c->AddTransition("Show", "Hidden").WaitForEnd(1.0f);
  // Every index NextStage can receive: 1 .. musicCount - 1 (0, the tutorial piece, too, so a
  // list that ever wraps to it still finds its trigger).
  for (int i = 0; i < musicCount; ++i) {
    const std::string trigger = "Music " + std::to_string(i);
    c->AddTrigger(trigger);
    c->AddAnyStateTransition("Show").WhenTrigger(trigger);
  }
  return c;
}

// The handle pulses at "AnimationSpeed" times a one-second clip. The life bar sets it to the beat
// duration x 4: 2 at 120 bpm (0.5 s beats), so the pulse lands once per beat there. The value
// grows with the beat duration, so slower music pulses faster; that is the parameter's rule, and
// the game's pieces sit near 120 bpm.
std::shared_ptr<const engine::AnimatorController> LifeHandleController() {
  auto c = std::make_shared<engine::AnimatorController>("LifeHandle");
  c->AddFloat(Lifebar_Script::kAnimationSpeed, 1.0f);
  engine::AnimationClip pulse("Pulse", 1.0f);
  pulse.AddScaleKey(0.0f, {1.0f, 1.0f})
      .AddScaleKey(0.15f, {1.25f, 1.25f})
      .AddScaleKey(0.5f, {1.0f, 1.0f});
  auto& state = c->AddState("Pulse", std::move(pulse));
  state.speedParameter = Lifebar_Script::kAnimationSpeed;
  return c;
}

}  // namespace

void BuildScoring(engine::World& world, GameSceneRoots& roots) {
  engine::SceneObject* canvas = roots.canvas;
  using engine::TextAlignment;

  // ---- the low-life highlight over the cleaning area: off (alpha 0) until the life bar lights
  // it, above the ground and below the obstacles.
  engine::SceneObject* highlight = world.CreateObject(Score::kHighlightObject);
  highlight->SetPosition({0.0f, game_layout::kCleaningAreaY});
  auto* glow = highlight->AddComponent<engine::SpriteRenderer>("cleaning_area_glow", -10);
  glow->size = {game_layout::kCleaningAreaWidth, game_layout::kCleaningAreaHeight};
  glow->color = engine::Color{1.0f, 1.0f, 1.0f, 0.0f};

  // ---- score texts, top left
  TextWithTwin(world, canvas, Score::kCurrentScore, "SCORE\n0", {0.0f, 1.0f}, {0.0f, 1.0f},
               {40.0f, -40.0f}, {420.0f, 150.0f}, 56, TextAlignment::TopLeft);
  TextWithTwin(world, canvas, Score::kMaxScore, "HIGHSCORE\n0", {0.0f, 1.0f}, {0.0f, 1.0f},
               {40.0f, -200.0f}, {420.0f, 120.0f}, 40, TextAlignment::TopLeft);

  // ---- the combo, centred in the top panel
  engine::SceneObject* topPanel = world.CreateObject("topPanel", canvas);
  auto* panelRect = topPanel->AddComponent<engine::RectTransform>();
  panelRect->anchorMin = {0.0f, 1.0f};
  panelRect->anchorMax = {1.0f, 1.0f};
  panelRect->pivot = {0.5f, 1.0f};
  panelRect->sizeDelta = {0.0f, 330.0f};
  TextWithTwin(world, topPanel, Score::kCombo, "COMBO\nx0", {0.5f, 0.5f}, {0.5f, 0.5f},
               {0.0f, 0.0f}, {360.0f, 150.0f}, 56, TextAlignment::Center);

  // ---- the life bar under the texts: a 0..100 display only. It takes no presses (a press would
  // set life), and its disabled look is left untinted so the bar does not look greyed out.
  engine::SceneObject* bar = world.CreateObject("LifeBar", canvas);
  Place(bar, {0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, -350.0f}, {820.0f, 56.0f});
  bar->AddComponent<engine::Image>("ui_lifebar_back");
  auto* slider = bar->AddComponent<engine::Slider>();
  slider->interactable = false;
  slider->colors.disabledColor = engine::Color::White();
  slider->SetRange(0.0f, Lifebar_Script::kMaxHP);
  slider->SetValueWithoutNotify(Lifebar_Script::kStartHP);
  // The front end shows the value's share of "Fill" from the left and centres "Handle" on it.
  engine::SceneObject* fill = world.CreateObject("Fill", bar);
  auto* fillRect = fill->AddComponent<engine::RectTransform>();
  fillRect->anchorMin = {0.0f, 0.0f};
  fillRect->anchorMax = {1.0f, 1.0f};
  fillRect->sizeDelta = {-16.0f, -16.0f};
  fill->AddComponent<engine::Image>("ui_lifebar_fill");
  engine::SceneObject* handle = world.CreateObject("Handle", bar);
  Place(handle, {0.0f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {96.0f, 96.0f});
  handle->AddComponent<engine::Image>("ui_lifebar_heart");
  auto* handleAnim = handle->AddComponent<engine::Animator>(LifeHandleController());
  auto* life = bar->AddComponent<Lifebar_Script>();
  life->HandleAnimator = handleAnim;

  // ---- the new-best notice, hidden until a run ends on a new best score (the game-over screen
  // takes it onto its panel)
  engine::SceneObject* best = world.CreateObject(Score::kNewHighscoreText, canvas);
  Place(best, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.0f, 520.0f}, {900.0f, 120.0f});
  AddText(best, "NEW HIGHSCORE!", 72, engine::Color::Hex(0xFFD23F), TextAlignment::Center);
  best->SetActive(false);

  // ---- the stage banner: inactive until the first stage clear; at rest it is transparent
  engine::SceneObject* banner = world.CreateObject(Score::kStageCleared, canvas);
  Place(banner, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.0f, 200.0f}, {960.0f, 220.0f});
  banner->AddComponent<engine::Image>("ui_stage_banner", engine::Color{1.0f, 1.0f, 1.0f, 0.0f});
  AddText(banner, "STAGE CLEARED", 96, engine::Color::Hex(0x7CF29C, 0.0f), TextAlignment::Center);
  banner->AddComponent<engine::Animator>(
      StageClearedController(static_cast<int>(GameMusicNames().size())));
  banner->SetActive(false);

  // ---- the score itself
  auto* score = world.CreateObject("Score")->AddComponent<Score>();
  score->topPanel = topPanel;
}

}  // namespace scenes
