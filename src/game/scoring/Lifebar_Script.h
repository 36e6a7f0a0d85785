#pragma once

#include "common/EventChannel.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "game/music/MusicData.h"

namespace engine {
class Animator;
class Slider;
class SpriteRenderer;
}  // namespace engine

// The player's life: 0 to 100, drained by a fixed amount on every physics step while a piece is
// played for score, refilled by hits and cut by misses (Score decides the amounts), and the end
// of the run when it reaches zero. Shows the life on the Slider of its own object, lights the
// low-life highlight on the sprite of "CleaningAreaStart", and lets the handle's animation
// follow the tempo.
//
// HP and the rate are static so the score can change life without a reference to the bar; each
// new bar (one per entry into the game scene) starts life again at 50.
class Lifebar_Script : public engine::Component {
 public:
  static engine::Handle<Lifebar_Script> lifebar_script;
  // Current life. Refills are clamped to 0..100; the drain is not, so it can end just below 0.
  static float HP;
  // Life drained per physics step (0.02 s), so 1 per second of play.
  static float Decrease_Rate;
  // Raised on every draining step that ends with life at or below 0.
  static EventChannel<> OnNoHPLeft;

  // Scene-set: the handle of the bar, with the float parameter "AnimationSpeed".
  engine::Handle<engine::Animator> HandleAnimator;

  static constexpr float kStartHP = 50.0f;
  static constexpr float kMaxHP = 100.0f;
  // Life at or below which the highlight comes on, and the alpha it comes on with.
  static constexpr float kLowLife = 25.0f;
  static constexpr float kHighlightAlpha = 0.25f;
  // Seconds after the scene load during which nothing drains (the intro delay).
  static constexpr float kIntroDelay = 2.86f;
  static constexpr const char* kHighlightObject = "CleaningAreaStart";
  static constexpr const char* kAnimationSpeed = "AnimationSpeed";

  void Created() override;
  void Started() override;
  void PhysicsStep() override;
  void Destroyed() override;

  // Adds a signed amount of life (a hit's new combo, or -7 for a counted miss), clamped to
  // 0..100. The slider shows it at the next draining step: 80 + 60 gives 100.
  static void ReceiveGradeEvent(int combo);
  // Life back to 50, shown at once.
  void resetLife();
  // Subscriber of MusicController::onBeat: "AnimationSpeed" = beat duration x 4 (0.5 s gives 2).
  void UpdateBeatSpeed(const MusicData& data);

 private:
  engine::Handle<engine::Slider> slider_;  // the bar's own slider, looked up once
  void ShowLife();
  // The warning of a bar without a Slider, kept out of ShowLife, which runs every physics step.
  [[gnu::cold, gnu::noinline]] void WarnNoSlider();
  engine::SpriteRenderer* Highlight();

  engine::Handle<engine::SpriteRenderer> highlight_;
  bool warnedNoSlider_ = false;
  bool warnedNoHighlight_ = false;
};
