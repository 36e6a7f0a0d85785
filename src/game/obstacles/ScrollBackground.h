#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Vec2.h"

namespace engine {
class Body;
class BoxTrigger;
}  // namespace engine

// The scrolling ground: tiles (children with a sprite, a body, a trigger volume and the tag
// "Background") that move down at the obstacles' speed. A tile whose volume has left this
// object's own volume jumps up by kWrapDistance, so a few tiles make an endless ground.
//
// For the intro delay after a scene load the ground stands still; from then on each frame gives
// every tile the velocity (0, -speed), so a new speed takes effect on the next frame. The tiles
// are written only in a frame whose velocity differs (bit for bit) from the last one written, or
// when `backgrounds` holds another number of tiles: nothing else sets a tile's velocity, and 28
// equal writes a frame were a twentieth of the frame. A global time scale of 0 stops the motion
// through physics; the velocity is still set.
class ScrollBackground : public engine::Component {
 public:
  // The scrolling ground; the last one created wins (there is no duplicate test).
  static engine::Handle<ScrollBackground> current;

  // Seconds after a scene load during which the ground stands still (the game's intro).
  static constexpr float kIntroDelay = 2.86f;
  // The height of the scene's whole tile set: a tile that scrolled off moves up by this much.
  static constexpr float kWrapDistance = 16.614f;

  // World units per second downward; the spawner writes it with every lane speed.
  float speed = 3.0f;
  // Every body on this object and its active children, found when it starts.
  std::vector<engine::Handle<engine::Body>> backgrounds;
  // One ground sprite per selectable shop item, indexed by the selected item's index.
  std::vector<std::string> _groundSkins;

  void Created() override;
  void Started() override;
  void EveryFrame() override;
  void TriggerExit(engine::BoxTrigger& other) override;

 private:
  engine::Vec2 written_;  // the velocity the tiles were last given
  size_t writtenTo_ = 0;  // how many tiles `backgrounds` listed then (0: none written yet)
};
