#pragma once

#include "app/run/PointerSink.h"
#include "engine/ui/UiInputRouter.h"

// A player's touches take the same road as a real finger: the UI router first, so a press on a
// button never also counts as a game touch.
class RouterSink final : public PointerSink {
 public:
  explicit RouterSink(engine::UiInputRouter& router) : router_(router) {}
  void Down(int finger, engine::Vec2 p) override { router_.PointerDown(finger, p); }
  void Move(int finger, engine::Vec2 p) override { router_.PointerMove(finger, p); }
  void Up(int finger, engine::Vec2 p) override { router_.PointerUp(finger, p); }
  void Key(engine::Key key) override { router_.KeyPressed(key); }

 private:
  engine::UiInputRouter& router_;
};
