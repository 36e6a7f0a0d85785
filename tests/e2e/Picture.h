#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A PNG's pixels (RGB, alpha dropped), for checks of what a screenshot shows: is a colour there,
// in which columns, and where two pictures differ. Coordinates are the picture's own: x to the
// right, y down, origin at the top left.
class Picture {
 public:
  struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
  };
  struct Box {
    int x = 0, y = 0, width = 0, height = 0;
  };
  static constexpr Rgb Hex(uint32_t rgb) {
    return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
            static_cast<uint8_t>(rgb)};
  }

  // False (error() says why) when the file is missing or not a picture.
  bool Load(const std::string& path);
  const std::string& error() const { return error_; }
  int width() const { return width_; }
  int height() const { return height_; }
  Box all() const { return {0, 0, width_, height_}; }

  Rgb At(int x, int y) const;
  // Each channel within `tolerance` of `colour`.
  static bool Near(Rgb a, Rgb colour, int tolerance);
  // Pixels of `box` (clipped to the picture) near `colour`.
  int Count(Box box, Rgb colour, int tolerance) const;
  // Rows of `box` with at least one pixel near `colour`: a dashed line down a column shows
  // in most rows, a spot in a few.
  int RowsWith(Box box, Rgb colour, int tolerance) const;
  // Share (0..1) of `box` where this picture and `other` differ by more than `threshold` in
  // some channel. Both must be the same size (else 1).
  double DifferingShare(const Picture& other, Box box, int threshold) const;
  // How many different colours the picture has, and the share of its most common one.
  size_t DistinctColours() const;
  double LargestColourShare() const;

 private:
  Box Clip(Box box) const;

  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> pixels_;
  std::string error_;
};
