#pragma once

#include "engine/Input.h"
#include "engine/Vec2.h"

// Where a player's pointer events go: the UI router in the real game (a press on a button
// belongs to the UI), or straight into the engine's input. Each event has its time on the
// input clock (engine/Input.h; Input::kNow: the frame that gathers it).
class PointerSink {
 public:
  virtual ~PointerSink() = default;
  virtual void Down(int finger, engine::Vec2 pixels, double time) = 0;
  virtual void Move(int finger, engine::Vec2 pixels, double time) = 0;
  virtual void Up(int finger, engine::Vec2 pixels, double time) = 0;
  virtual void Key(engine::Key key, double time) = 0;
};
