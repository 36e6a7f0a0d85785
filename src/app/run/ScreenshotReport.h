#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class World;
}

// What a screenshot shows, written beside it as <picture>.json, so that a check of the picture
// need not guess from pixels: the game time, the scene and phase, the score text on screen,
// the life, the stage banner, the cleaner, the screens over the run, and the obstacles (objects
// tagged "Object") whose sprite lies at least partly inside the camera's view. `picture` is the
// PNG's path as given on the command line; the report goes to `picture` + ".json", and a file
// that cannot be written is one error line.
//
// With `texts` (a window's picture), the report also lists every text the picture shows as
// "texts": [{"text", "box": [x, y, w, h], "parent": [x, y, w, h] or null}], in window pixels
// (y down): the box its glyphs cover, and the box of the picture it sits in (null for a text
// with nothing around it). A check can then see a label leave its button without reading a
// pixel.
struct ShownText {
  std::string text;
  std::array<float, 4> box{};
  std::optional<std::array<float, 4>> parent;
};
void WriteScreenshotReport(engine::World& world, const std::string& picture,
                           const std::vector<ShownText>* texts = nullptr);
