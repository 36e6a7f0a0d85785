#pragma once

#include <functional>
#include <memory>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "game/state/ItemFlags.h"

namespace engine {
class AnimatorController;
}

// What a run's rooms on different floors of the game read while another room writes it, kept
// below them all, so a reader includes this and not the writer:
//
//   paused         the pause flag, set with a time scale of 0 by the pause menu (GameOver, whose
//                  `ispaused` names this same flag) on pause, on a loss and at game over; while
//                  it is set the life bar does not drain and the score ignores misses
//   selectedItem   the shop item in use (the shop's `selectedItem` names this same value): the
//                  skin the lanes, the background and the obstacles are drawn in; Item1 at start
//   canContinue    whether this run may still be offered its one continue (the continue screen's
//                  `canContinue` names this same flag): set at a run's start, cleared by the offer
//   betweenMusics  no piece is played for score (intro, stage clear, first tutorial pass): the
//                  life bar does not drain. Written by the game manager (its `betweenMusics`)
//   obstaclesSpeed the lanes' speed in world units per second, set on the first beat of each
//                  piece by the game manager (its `obstaclesSpeed`); 0 before the first. The
//                  sofa and the player time their jumps by it
//   playerSkin     the player skin chosen in the shop (the game manager's `animatorController`),
//                  and playerSkinResource, the application resource "PlayerSkin" it falls back
//                  on, which the scenes set
//   cleaningArea   the cleaning area in use (CleaningArea::current names the same component):
//                  the spawner measures its lanes down to it
//
// The game manager's two values read as when it is gone (false, 0) once it is destroyed. All
// are reset with the rest of the process state (by the rooms that write them).
class RunState {
 public:
  static bool paused;
  static ItemFlags selectedItem;
  static bool canContinue;
  static bool betweenMusics;
  static float obstaclesSpeed;
  static std::shared_ptr<const engine::AnimatorController> playerSkin;
  static std::function<std::shared_ptr<const engine::AnimatorController>()> playerSkinResource;
  static engine::Handle<engine::Component> cleaningArea;

  static bool GetPaused() { return paused; }
  static ItemFlags GetSelectedItem() { return selectedItem; }
  static bool GetBetweenMusics() { return betweenMusics; }
  static float GetObstaclesSpeed() { return obstaclesSpeed; }
  // playerSkin, first loaded from playerSkinResource when it is empty (one warning when no
  // resource is registered, and then empty).
  static std::shared_ptr<const engine::AnimatorController> GetPlayerSkin();
};
