#include "game/scoring/Lifebar_Script.h"

#include "common/ProcessState.h"
#include "common/StaticInstance.h"
#include "engine/Log.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "engine/animation/Animator.h"
#include "engine/ui/Slider.h"
#include "game/music/MusicController.h"
#include "game/state/RunState.h"

namespace {
constexpr engine::LogTopic kLog{"scoring"};
}  // namespace

engine::Handle<Lifebar_Script> Lifebar_Script::lifebar_script;
float Lifebar_Script::HP = Lifebar_Script::kStartHP;
float Lifebar_Script::Decrease_Rate = 0.02f;
EventChannel<> Lifebar_Script::OnNoHPLeft;

namespace {
[[maybe_unused]] const int kReset = ProcessState::Register([] {
  Lifebar_Script::lifebar_script.reset();
  Lifebar_Script::HP = Lifebar_Script::kStartHP;
  Lifebar_Script::Decrease_Rate = 0.02f;
});
}  // namespace

void Lifebar_Script::Created() {
  // Even a second bar, which removes itself, starts life again: every entry into the game
  // scene begins at 50.
  static_instance::Claim(lifebar_script, this);
  HP = kStartHP;
  ShowLife();
}

void Lifebar_Script::Started() {
  MusicController::onBeat.Subscribe(this, &Lifebar_Script::UpdateBeatSpeed);
}

void Lifebar_Script::Destroyed() {
  MusicController::onBeat.Unsubscribe(this, &Lifebar_Script::UpdateBeatSpeed);
}

void Lifebar_Script::PhysicsStep() {
  // Held during the intro, between pieces and while paused; the slider keeps its value then,
  // so hits between pieces show only once draining resumes.
  if (static_cast<float>(world().time().timeSinceSceneLoad) < kIntroDelay) return;
  if (RunState::GetBetweenMusics()) return;
  if (RunState::GetPaused()) return;
  // A run being left (Restart or Main menu pressed, the scene goes at the end of this frame)
  // has cleared the pause flag already; its empty bar must not lose it once more on the way out.
  if (world().sceneLoadPending()) return;

  HP -= Decrease_Rate;

  // The score fades the highlight as the combo grows; it comes on again only once it has faded
  // out completely (alpha exactly 0), so a low-life run does not flicker it back on at every
  // step while the combo is still fading it.
  if (HP <= kLowLife) {
    if (engine::SpriteRenderer* sprite = Highlight(); sprite && sprite->color.a == 0.0f)
      sprite->color = engine::Color{1.0f, 1.0f, 1.0f, kHighlightAlpha};
  }

  if (HP <= 0.0f) {
    if (MusicController* music = static_instance::Get(MusicController::musicController))
      music->death();
    // Raised on every draining step at or below 0; the continue screen's pause holds the drain
    // after the first.
    OnNoHPLeft.Raise();
  }

  // A handler of OnNoHPLeft may have destroyed this bar (leaving the scene).
  if (!destroyed()) ShowLife();
}

void Lifebar_Script::ReceiveGradeEvent(int combo) {
  HP += static_cast<float>(combo);
  if (HP < 0.0f) HP = 0.0f;
  if (HP > kMaxHP) HP = kMaxHP;
}

void Lifebar_Script::resetLife() {
  HP = kStartHP;
  ShowLife();
}

void Lifebar_Script::UpdateBeatSpeed(const MusicData& data) {
  if (engine::Animator* handle = HandleAnimator.get()) {
    handle->SetFloat(kAnimationSpeed, data.BeatDuration() * 4.0f);
  }
}

void Lifebar_Script::ShowLife() {
  engine::Slider* slider = slider_.get();
  if (!slider) {
    slider_ = object().GetComponent<engine::Slider>();
    slider = slider_.get();
  }
  if (slider)
    slider->SetValue(HP);
  else if (!warnedNoSlider_)
    WarnNoSlider();
}

void Lifebar_Script::WarnNoSlider() {
  warnedNoSlider_ = true;
  kLog.Warning("Lifebar_Script on \"" + object().name() +
               "\" has no Slider on its object, so life is not shown; add a Slider "
               "with the range 0 to 100.");
}

engine::SpriteRenderer* Lifebar_Script::Highlight() {
  if (engine::SpriteRenderer* s = highlight_.get(); s && !s->destroyed()) return s;
  engine::SceneObject* obj = world().FindIncludingInactive(kHighlightObject);
  engine::SpriteRenderer* s = obj ? obj->GetComponent<engine::SpriteRenderer>() : nullptr;
  highlight_ = s;
  if (!s && !warnedNoHighlight_) {
    warnedNoHighlight_ = true;
    kLog.Warning(std::string("Lifebar_Script finds no SpriteRenderer on \"") + kHighlightObject +
                 "\", so the low-life highlight stays off; add that "
                 "object with a sprite at alpha 0 to the scene.");
  }
  return s;
}
