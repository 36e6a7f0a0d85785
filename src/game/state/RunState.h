#pragma once

#include "game/state/ItemFlags.h"

// What a run's rooms on different floors of the game read while another room writes it, kept
// below them all, so a reader includes this and not the writer:
//
//   paused        the pause flag, set with a time scale of 0 by the pause menu (GameOver, whose
//                 `ispaused` names this same flag) on pause, on a loss and at game over; while
//                 it is set the life bar does not drain and the score ignores misses
//   selectedItem  the shop item in use (the shop's `selectedItem` names this same value): the
//                 skin the lanes, the background and the obstacles are drawn in; Item1 at start
//   canContinue   whether this run may still be offered its one continue (the continue screen's
//                 `canContinue` names this same flag): set at a run's start, cleared by the offer
//
// Both are reset with the rest of the process state (by the rooms that write them).
class RunState {
 public:
  static bool paused;
  static ItemFlags selectedItem;
  static bool canContinue;

  static bool GetPaused() { return paused; }
  static ItemFlags GetSelectedItem() { return selectedItem; }
};
