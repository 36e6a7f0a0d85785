/*
 * Answers the music's exit cue with a delayed trigger on the Animator found at start-up.
 */
#include "game/player/Player_StageClearCheer.h"

#include "engine/SceneObject.h"
#include "engine/animation/Animator.h"
#include "game/music/MusicController.h"
#include "game/state/RunTiming.h"

void Player_StageClearCheer::Started() {
  anim_ = object().GetComponent<engine::Animator>();
  MusicController::onExit.Subscribe(this, &Player_StageClearCheer::MusicController_OnExit);
}

void Player_StageClearCheer::Destroyed() {
  MusicController::onExit.Unsubscribe(this, &Player_StageClearCheer::MusicController_OnExit);
}

void Player_StageClearCheer::MusicController_OnExit() {
  // Each cue starts its own wait, so two cues would fire the trigger twice.
  StartRoutine(CheerWithTheBanner());
}

engine::Routine Player_StageClearCheer::CheerWithTheBanner() {
  co_await engine::WaitSeconds{RunTiming::kStageClearStopDelay + RunTiming::kStageClearPhaseDelay};
  // Resolved only after the wait, since the Animator may have gone meanwhile.
  if (engine::Animator* a = anim_.get()) a->SetTrigger(kTrigger);
}
