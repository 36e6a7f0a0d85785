#pragma once

#include "engine/Input.h"
#include "engine/Vec2.h"

// Where a player's pointer events go: the UI router in the real game (a press on a button
// belongs to the UI), or straight into the engine's input.
class PointerSink {
 public:
  virtual ~PointerSink() = default;
  virtual void Down(int finger, engine::Vec2 pixels) = 0;
  virtual void Move(int finger, engine::Vec2 pixels) = 0;
  virtual void Up(int finger, engine::Vec2 pixels) = 0;
  virtual void Key(engine::Key key) = 0;
};
