#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/SceneObject.h"
#include "game/music/MusicData.h"

namespace engine {
class Animator;
class Text;
}  // namespace engine

// Shows the resume count-in on screen in step with the sticks the player hears: one number per
// beat of the count-in, counting down to "GO!" on its last beat ("3", "2", "1", "GO!" for the
// four-beat count-in), hidden again when the count-in ends.
class CountInDisplay : public engine::Component {
 public:
  // Scene-set: the big number, kept inactive between count-ins, and its pop animation
  // (trigger kBeatTrigger), both optional.
  engine::Handle<engine::Text> countText;
  engine::Handle<engine::Animator> pop;

  static constexpr const char* kBeatTrigger = "Beat";
  static constexpr const char* kGo = "GO!";

  void Started() override;
  void Destroyed() override;

  void MusicController_OnCountdownBeat(const MusicData& data);
  void MusicController_OnCountdownExit();

  // The number shown on the beat at `positionMs` of a count-in `activeMs` long with beats of
  // `beatSeconds`: 3, 2, 1, then 0 ("GO!") for four beats.
  static int CountFor(int positionMs, int activeMs, float beatSeconds);
};
