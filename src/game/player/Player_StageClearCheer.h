#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"

namespace engine {
class Animator;
}

// The cleaner celebrates a cleared stage. The exit cue of a piece starts the game controller's
// stage-clear sequence (2 s, the music stops, 2 s, the next phase and its "Stage Cleared"
// banner); the obstacles still in the lanes at the cue take about those first 3 s to be cleaned,
// and every gesture would cut a cheer short. So it waits the sequence's 4 s from the cue and
// fires the trigger "Cheer" on the Animator of its object as the banner comes up; the skins play
// their happy pose for it, then return to idle. The wait is scaled time: a pause holds it.
class Player_StageClearCheer : public engine::Component {
 public:
  static constexpr const char* kTrigger = "Cheer";

  void Started() override;
  void Destroyed() override;

  void MusicController_OnExit();
  engine::Routine CheerWithTheBanner();

 private:
  engine::Handle<engine::Animator> anim_;
};
