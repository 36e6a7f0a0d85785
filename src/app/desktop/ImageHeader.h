#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace desktop {

// What a picture file's first bytes say about it, read before any decoder sees the file: a
// decoder allocates what the header claims, so a 31 KB PNG that claims 20,000 x 20,000 pixels
// costs 1.6 GB (and one of 194 KB took the game down inside the decoder). Only formats whose
// size can be read from the header are drawn: PNG, JPEG and BMP; SVG is rasterised at the size
// it is shown and needs no header.
struct ImageHeader {
  // The widest and tallest picture drawn, and the most pixels: no sprite is shown at more than
  // 2048 pixels a side, so twice that is room enough, and 8 Mpx is 32 MB once decoded.
  static constexpr int64_t kMaxSide = 4096;
  static constexpr int64_t kMaxPixels = 8 * 1024 * 1024;

  std::string format;  // "PNG", "JPEG", "BMP"; empty when not known
  int64_t width = 0;
  int64_t height = 0;
  // "" when the picture may be decoded, else why not, to follow the file's name on one log
  // line: "claims 20000 x 20000 pixels in its PNG header, more than ...".
  std::string problem;

  // Reads the header of `bytes` and checks it against the limits above.
  static ImageHeader Check(std::string_view bytes);
};

}  // namespace desktop
