#pragma once

#include <memory>

namespace engine {
class AnimatorController;
}

// The cleaner's animation state machine, one per shop skin, in shop order (the index is
// ItemFlagsHelper::ToIndex of the skin's item). The shop hands one to GameManager::ChangeSkin;
// the player character installs it when the game scene is made.
//
// Parameters: floats "AnimationSpeed" and "BeatSpeed" (both 1 at first); triggers "Jump",
// "Slide", "SwipeLeft", "SwipeRight", "Hit" and "Cheer".
// States and clips (every sprite id is "<skin>_player_<pose>"):
//   Idle        idle_0, idle_1, one pose per beat: 1 s of clip at "BeatSpeed" (0.5 / beat), so
//               at a beat of 0.5 s each pose shows 0.5 s, at 0.4 s each shows 0.4 s
//   Jump        crouch, air (rising 1.1 units and falling back), landing crouch; starts the jump
//               routine. 1.11 s of clip at "AnimationSpeed" (obstacle speed / 1.8) lasts
//               2 / obstacle speed seconds, as long as the routine's 1.25 + 0.75 waits
//   Slide       crouch, slide, getting up; starts the slide routine; as long as its 2 s wait
//   SwipeLeft   a sweep to the left, leaning 0.35 units that way: 0.45 s
//   SwipeRight  the same to the right
//   Hit         a flinch: shaking and blinking, 0.5 s
//   Happy       three hops in the cheering pose at a stage clear, 2.4 s
// Every one-shot goes back to Idle at its end; a trigger restarts its state even mid-way.
namespace scenes {

int PlayerSkinCount();
// The controller of skin `skinIndex`, built once and shared. An index no skin has is logged
// and gets the first skin's.
std::shared_ptr<const engine::AnimatorController> PlayerSkinController(int skinIndex);

}  // namespace scenes
