#pragma once

#include "app/run/PointerSink.h"
#include "engine/ui/UiInputRouter.h"

// A player's touches take the same road as a real finger: the UI router first, so a press on a
// button never also counts as a game touch.
class RouterSink final : public PointerSink {
 public:
  explicit RouterSink(engine::UiInputRouter& router) : router_(router) {}
  void Down(int finger, engine::Vec2 p, double t) override { router_.PointerDown(finger, p, t); }
  void Move(int finger, engine::Vec2 p, double t) override { router_.PointerMove(finger, p, t); }
  void Up(int finger, engine::Vec2 p, double t) override { router_.PointerUp(finger, p, t); }
  void Key(engine::Key key, double t) override { router_.KeyPressed(key, t); }

 private:
  engine::UiInputRouter& router_;
};
