#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop/SpriteAtlas.h"
#include "engine/Vec2.h"

namespace desktop {

class TextCache;
class RasterWorker;

// The textures of sprite ids, rasterised from their SVG files at the size they are shown.
//
// Why exact sizes: a texture drawn at its own size is a plain copy, while a scaled one costs
// the software renderer a filtering pass per pixel per frame (a full-view background scaled
// from 544 to 540 pixels costs several milliseconds). So a sprite is rasterised at the whole
// pixel size it is drawn at, and each id keeps up to kSizesPerId sizes (a trash can in the
// lane and the same can in the shop). An id whose size keeps changing (an animation squashes
// it) stops getting new sizes after kExactRasters and is drawn scaled from the nearest raster
// that is not more than a quarter too small. A change of the view's height by more than half
// (a resized window, fullscreen) drops everything, to be made again at the new sizes.
//
// Mirrored looks are textures of their own, flipped once when first asked for: a flipped copy
// costs the software renderer a new surface per draw.
//
// An id without a usable picture draws as a placeholder: a rounded rectangle in a colour of
// its own (from the id) with the id's first letter, so a missing piece of art is plain to see
// and told apart from its neighbours. The warning for it comes once, from the SpriteAtlas.
//
// Art files are data anyone can swap, so reading and drawing them is bounded: only regular
// files are read (a manifest entry that is a symlink to /dev/zero or a FIFO is refused at
// once), at most kMaxArtBytes each; an SVG with more than kMaxSvgNumbers numbers is refused
// unread by the rasteriser (its cost grows with the square of a path's points: 2,000 random
// points take 0.04 s, 20,000 take 16 s); every SVG is rasterised in a worker that the frame
// waits for at most rasterBudgetSeconds, and all of them together at most startBudgetSeconds. Art
// that does not fit any of these draws as its placeholder for good, with one warning naming the
// file and the limit. A picture file that is not SVG is decoded only when its header (ImageHeader)
// gives a size within bounds. The rasteriser runs in a child process for each picture, killed when
// its time is up, so a picture given up on costs nothing more.
class TextureCache {
 public:
  static constexpr int kMaxRaster = 2048;
  static constexpr size_t kSizesPerId = 3;
  static constexpr int kExactRasters = 8;
  // Our largest picture is 17.5 KB with about 1,900 numbers: the caps leave room for ten times
  // that and refuse what no artist of ours would draw.
  static constexpr long kMaxArtBytes = 256 * 1024;
  static constexpr size_t kMaxSvgNumbers = 20000;

  // How long one frame waits for one SVG to rasterise before it gives up on it.
  double rasterBudgetSeconds = 1.0;
  // How long all the SVGs of one start may take together (from Open, and again after a change
  // of size drops every raster). Each picture near the caps above stays within its own budget,
  // yet a hundred of them made a first frame of 24 s. Once it is spent, a picture not drawn yet
  // is its placeholder, with one line. Our own art takes well under a second in all.
  double startBudgetSeconds = 6.0;

  explicit TextureCache(SpriteAtlas& atlas);
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // `text` (optional) draws the placeholders' letters.
  void Open(SDL_Renderer* renderer, TextCache* text);
  void Close();

  // What the manifest says about an id's picture (defaults for one it does not name).
  struct Meta {
    engine::Vec2 size{1.0f, 1.0f};  // world units
    float aspect = 1.0f;            // size.x / size.y
    engine::Vec2 pivot{0.5f, 0.5f};
    bool sliced = false;
    // Nine-slice borders as fractions of the picture's width (left, right) and height (top,
    // bottom): 48 of a 256-wide viewBox is 0.1875.
    float left = 0, top = 0, right = 0, bottom = 0;
  };
  // The id's Meta; also makes the id known (its one warning, when missing, comes now).
  const Meta& Info(std::string_view id);

  struct Sprite {
    SDL_Texture* texture = nullptr;
    int width = 0;  // the raster's size in pixels
    int height = 0;
    float aspect = 1.0f;  // natural width over height, from the manifest's size
    bool placeholder = false;
    // Every pixel fully opaque: drawn untinted in alpha, it needs no blending (a full-view
    // background then costs a copy, not a blend per pixel).
    bool opaque = false;
    const Meta* meta = nullptr;  // never null when texture is set
  };
  // The texture for `id` shown at `widthPx` x `heightPx`, mirrored as asked; never null once
  // Open succeeded (a placeholder stands in).
  Sprite Get(std::string_view id, float widthPx, float heightPx, bool mirrorX = false,
             bool mirrorY = false);

  // The view's height in pixels this frame; a change by more than half drops every raster.
  void SetViewHeight(int heightPx);

  // Rasters made so far (tests check that a steady picture makes no new ones).
  int rasterCount() const { return rasters_; }
  // Seconds the SVGs of this start have taken so far, against startBudgetSeconds.
  double startSecondsUsed() const { return startSecondsUsed_; }
  size_t size() const { return entries_.size(); }

 private:
  struct Raster {
    int width = 0;
    int height = 0;
    std::array<SDL_Texture*, 4> looks{};  // by mirrorX | mirrorY << 1
    uint64_t lastUsed = 0;
    bool opaque = false;
  };
  struct Entry {
    std::vector<Raster> rasters;
    int made = 0;  // rasters made for this id since the last drop
    Meta meta;
    float aspect = 1.0f;
    bool placeholder = false;
    bool failed = false;  // the file did not load: keep the placeholder, do not retry
    bool read = false;    // the file's bytes were read (or refused) once
    bool svg = false;
    std::shared_ptr<const std::string> bytes;  // the whole file, shared with a worker
  };
  // Reads the entry's file once and checks it against the caps; false when it cannot be used
  // (reported).
  bool ReadArt(std::string_view id, Entry& e, const std::filesystem::path& file);
  Raster* Choose(Entry& e, int width, int height);
  SDL_Texture* MakeLook(std::string_view id, Entry& e, Raster& r, int look);
  SDL_Surface* LoadSurface(std::string_view id, Entry& e, int width, int height);
  SDL_Surface* MakePlaceholder(std::string_view id, int width, int height);
  static void DropRaster(Raster& r);
  Entry& Find(std::string_view id);

  SpriteAtlas& atlas_;
  SDL_Renderer* renderer_ = nullptr;
  TextCache* text_ = nullptr;
  std::map<std::string, Entry, std::less<>> entries_;
  int builtForHeight_ = 0;
  int rasters_ = 0;
  uint64_t uses_ = 0;
  double startSecondsUsed_ = 0;
  std::unique_ptr<RasterWorker> worker_;  // made with the first SVG
};

}  // namespace desktop
