#pragma once

#include "Picture.h"
#include "app/desktop/Letterbox.h"
#include "engine/Vec2.h"

// Where the game's things appear in its window, as a player finds them on the screen: the
// letterboxed 9:16 view centred in the window (desktop::Letterbox), the game camera's 16 world
// units of height centred on the origin, and the UI canvas 1920 canvas pixels tall. Window
// points have y down and the origin at the window's top left; so have screenshots (one picture
// pixel per window point without high-DPI scaling, as under Xvfb).
//
// Worked numbers for the 540 x 960 window: 60 window points per world unit, the lane
// centres x = -2.5, 0, 2.5 at 120, 270, 420, the judging zone's centre y = -4 at 720, and half a
// window point per canvas pixel.
class GameView {
 public:
  GameView(int windowWidth, int windowHeight);

  // A world point (units, y up) as a window point.
  engine::Vec2 World(engine::Vec2 world) const;
  // A canvas point given from the canvas's centre (canvas pixels, y up) as a window point.
  engine::Vec2 CanvasFromCentre(engine::Vec2 canvas) const;
  // A canvas box given from the canvas's top-left corner (x right, y down) as a picture box.
  Picture::Box CanvasBoxFromTopLeft(float x, float y, float width, float height) const;
  // A box of world units around a world point.
  Picture::Box WorldBox(engine::Vec2 centre, float halfWidth, float halfHeight) const;
  // Window points per world unit, and per canvas pixel.
  float pointsPerUnit() const;
  float pointsPerCanvasPixel() const;
  const desktop::Letterbox::View& view() const { return box_.view(); }

 private:
  desktop::Letterbox box_;
};
