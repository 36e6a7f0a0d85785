#pragma once

// The run's fixed delays in seconds, which the game manager keeps its phases by and the rooms
// that move with them (the scrolling street, the player's cheer) wait for. The game manager's
// constants of the same names are these.
struct RunTiming {
  // From the scene's load to the first beat's lanes: the intro's street scroll.
  static constexpr float kIntroDelay = 2.86f;
  // At a stage clear: the obstacles stop, then the next phase's banner, then play resumes.
  static constexpr float kStageClearStopDelay = 2.0f;
  static constexpr float kStageClearPhaseDelay = 2.0f;
  static constexpr float kStageClearPlayDelay = 6.0f;
};
