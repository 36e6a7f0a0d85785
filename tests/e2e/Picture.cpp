/*
 * Decodes an image into a packed, row-by-row RGB array and measures its colours. Queries read what
 * the last successful Load stored; a failed one changes only the error text. Box queries clip
 * first, then test pixels through At and Near, while the colour statistics scan the whole array.
 */
#include "Picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

bool Picture::Load(const std::string& path) {
  SDL_Surface* file = IMG_Load(path.c_str());
  if (!file) {
    error_ = "cannot load " + path + ": " + IMG_GetError();
    return false;
  }
  // RGBA32 means bytes R, G, B, A in memory on either endianness, so the copy can read offsets 0,
  // 1 and 2.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(file, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(file);
  if (!rgba) {
    error_ = "cannot convert " + path + ": " + SDL_GetError();
    return false;
  }
  width_ = rgba->w;
  height_ = rgba->h;
  pixels_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    // Stepped by pitch, in bytes, because a surface's rows may be padded past width * 4.
    const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
    for (int x = 0; x < width_; ++x)
      pixels_[static_cast<size_t>(y * width_ + x)] = {row[x * 4], row[x * 4 + 1], row[x * 4 + 2]};
  }
  SDL_FreeSurface(rgba);
  error_.clear();
  return true;
}

Picture::Rgb Picture::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  return pixels_[static_cast<size_t>(y * width_ + x)];
}

bool Picture::Near(Rgb a, Rgb colour, int tolerance) {
  return std::abs(a.r - colour.r) <= tolerance && std::abs(a.g - colour.g) <= tolerance &&
         std::abs(a.b - colour.b) <= tolerance;
}

Picture::Box Picture::Clip(Box b) const {
  // Edges are clamped before the size is taken: with width_ 90, x -5 and width 9 give edges 0 and
  // 4, so width 4. A box wholly outside gets a zero size.
  const int x0 = std::clamp(b.x, 0, width_), y0 = std::clamp(b.y, 0, height_);
  const int x1 = std::clamp(b.x + b.width, 0, width_), y1 = std::clamp(b.y + b.height, 0, height_);
  return {x0, y0, x1 - x0, y1 - y0};
}

int Picture::Count(Box box, Rgb colour, int tolerance) const {
  const Box b = Clip(box);
  int n = 0;
  for (int y = b.y; y < b.y + b.height; ++y)
    for (int x = b.x; x < b.x + b.width; ++x) n += Near(At(x, y), colour, tolerance) ? 1 : 0;
  return n;
}

int Picture::RowsWith(Box box, Rgb colour, int tolerance) const {
  const Box b = Clip(box);
  int rows = 0;
  for (int y = b.y; y < b.y + b.height; ++y) {
    for (int x = b.x; x < b.x + b.width; ++x) {
      if (Near(At(x, y), colour, tolerance)) {
        ++rows;
        break;
      }
    }
  }
  return rows;
}

double Picture::DifferingShare(const Picture& other, Box box, int threshold) const {
  if (other.width_ != width_ || other.height_ != height_) return 1.0;
  const Box b = Clip(box);
  // Nothing to compare counts as no difference, and the division below never sees a zero area.
  if (b.width <= 0 || b.height <= 0) return 0.0;
  int differing = 0;
  for (int y = b.y; y < b.y + b.height; ++y)
    for (int x = b.x; x < b.x + b.width; ++x)
      differing += Near(At(x, y), other.At(x, y), threshold) ? 0 : 1;
  return static_cast<double>(differing) / (static_cast<double>(b.width) * b.height);
}

size_t Picture::DistinctColours() const {
  std::unordered_map<uint32_t, int> seen;
  for (const Rgb& p : pixels_) seen[(p.r << 16) | (p.g << 8) | p.b]++;
  return seen.size();
}

double Picture::LargestColourShare() const {
  std::unordered_map<uint32_t, int> seen;
  int most = 0;
  // Keeps a running maximum of the counts, keyed by 0xRRGGBB: three equal pixels out of four give
  // 0.75.
  for (const Rgb& p : pixels_) most = std::max(most, ++seen[(p.r << 16) | (p.g << 8) | p.b]);
  return pixels_.empty() ? 0.0 : static_cast<double>(most) / static_cast<double>(pixels_.size());
}
