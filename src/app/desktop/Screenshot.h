#pragma once

#include <SDL.h>

#include <string>

namespace desktop {

// Writes the frame being drawn as a PNG. Call after drawing and before present: once
// presented, the back buffer's content is undefined.
class Screenshot {
 public:
  // The whole output (bars included). False, with the reason logged, on failure.
  static bool Save(SDL_Renderer* renderer, const std::string& path);
};

}  // namespace desktop
