#pragma once

#include <string>

namespace engine {
class World;
}

// What a screenshot shows, written beside it as <picture>.json, so that a check of the picture
// need not guess from pixels: the game time, the scene and phase, the score text on screen,
// the life, the stage banner, the cleaner, the screens over the run, and the obstacles (objects
// tagged "Object") whose sprite lies at least partly inside the camera's view. `picture` is the
// PNG's path as given on the command line; the report goes to `picture` + ".json", and a file
// that cannot be written is one error line.
void WriteScreenshotReport(engine::World& world, const std::string& picture);
