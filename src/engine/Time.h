#pragma once

#include <cstdint>

namespace engine {

// The engine's clocks. Nothing in game logic reads the wall clock: the front end hands each
// frame's real delta to World::Frame, and every other figure here is derived from it.
struct Time {
  // Scale applied to real time to get scaled time; 0 freezes the game.
  float timeScale = 1.0f;
  // The fixed physics step, in seconds of scaled time.
  static constexpr double kFixedDelta = 0.02;
  // The largest real delta one frame may take (a stalled window must not fire a storm of steps).
  static constexpr double kMaxDelta = 0.25;

  double time = 0.0;              // scaled seconds since start
  double realTime = 0.0;          // real seconds since start
  double timeSinceSceneLoad = 0;  // scaled seconds since the last scene load
  float frameTime = 0.0f;         // scaled delta of this frame (the fixed step inside physics)
  float realFrameTime = 0.0f;     // real delta of this frame
  uint64_t frameCount = 0;
  bool inPhysicsStep = false;
  // Scaled time at which the bodies stand where the last physics step left them (a whole number
  // of fixed steps): a body's place at scaled time t is position + velocity * (t - physicsTime).
  double physicsTime = 0.0;

  // An instant on the input clock (realTime's) as scaled time, by this frame's time scale: the
  // game ran at that scale since the frame began, and an event is never older than the frame
  // before. Worked numbers: a tap 4 ms before a frame at realTime 10.0, time 9.5, scale 1: 9.496.
  double ScaledAt(double inputTime) const {
    return time - (realTime - inputTime) * static_cast<double>(timeScale);
  }
};

}  // namespace engine
