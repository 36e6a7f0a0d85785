#pragma once

#include <array>

#include "engine/Handle.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace platform::ads {

// The house video's picture: a 12-second loop of the game's street (three lanes, the cleaning
// line flashing on the beat, obstacles sliding down and swept on the beat, the cleaner stepping
// to each one's lane, the logo at the start and as the end card), drawn with UI objects under a
// parent that the ad service owns. Animate(t) poses every piece for video time t; a piece a
// scene destroyed is skipped.
class HouseAdTrailer {
 public:
  // Builds the picture ("HouseAdScreen" and its children) under `root`, the overlay's root.
  void Build(engine::World& world, engine::SceneObject* root);
  // Drops every handle (the overlay was destroyed, or is about to be).
  void Forget();
  // Poses the picture at `videoT` seconds of video time.
  void Animate(double videoT);

 private:
  // One of the sliding obstacles (four are enough: at most three are on screen).
  struct Obstacle {
    engine::Handle<engine::SceneObject> object;
    engine::Handle<engine::RectTransform> rect;
    engine::Handle<engine::Image> image;
  };

  engine::Handle<engine::RectTransform> logoRect_;
  engine::Handle<engine::Image> logoImage_;
  engine::Handle<engine::Image> line_;
  engine::Handle<engine::RectTransform> cleanerRect_;
  engine::Handle<engine::Image> cleanerImage_;
  std::array<Obstacle, 4> obstacles_{};
};

}  // namespace platform::ads
