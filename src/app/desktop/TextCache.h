#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/ui/Text.h"

namespace desktop {

// The UI's fonts (DejaVu Sans and Sans Bold from fonts-dejavu-core, found at run time) and the
// textures of the texts drawn with them.
//
// Each label follows LabelFit: it shrinks, then breaks at spaces, to stay inside its
// rectangle, never below its smallest size (Text::MinFontSize). The fit is worked out in the
// rectangle's own size, before an animation's scale, so a pulsing label keeps its lines and
// only its pixel size follows the pulse.
//
// Each Text component keeps one texture, rendered white and tinted when drawn, so a text that
// fades (an animated alpha) or changes colour is never rendered again; only a new string, pixel
// size, weight or alignment renders it anew. A text not drawn for kIdleFrames frames gives its
// texture back. Once every text on screen has its texture, drawing allocates nothing.
class TextCache {
 public:
  static constexpr const char* kRegular = "DejaVuSans.ttf";
  static constexpr const char* kBold = "DejaVuSans-Bold.ttf";
  static constexpr uint64_t kIdleFrames = 120;

  TextCache() = default;
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // Where the fonts are looked for: $BEATSWEEP_FONT_DIR when set, then the Debian folder
  // /usr/share/fonts/truetype/dejavu, then two other common ones. Empty when not found.
  static std::filesystem::path FindFont(const char* file);

  // Starts SDL_ttf and finds both fonts. False, with error() naming the package to install,
  // when a font is missing: texts are then not drawn, and the game still runs.
  bool Open(SDL_Renderer* renderer);
  void Close();
  bool available() const { return !regularPath_.empty(); }
  const std::string& error() const { return error_; }

  // The font at `pixelSize` (at least 1), opened on first use; nullptr without fonts.
  TTF_Font* Font(int pixelSize, bool bold);

  struct Rendered {
    SDL_Texture* texture = nullptr;  // white on transparent; nullptr for an empty text
    int width = 0;
    int height = 0;
    int pixelSize = 0;  // the size it was drawn at, after fitting
    bool fits = true;   // false: it does not fit its box even broken at its smallest size
  };
  // The texture of `text`'s current string at `pixelSize`, on its own lines.
  Rendered Get(const engine::Text& text, int pixelSize);
  // The same, fitted to a box of `boxWidth` x `boxHeight` pixels at `pixelSize` (0 or less:
  // unbounded), no smaller than `minPixelSize`, then drawn `scale` times that size.
  Rendered Get(const engine::Text& text, int pixelSize, int minPixelSize, float boxWidth,
               float boxHeight, float scale = 1.0f);
  // After each drawn frame: counts frames and drops textures idle for kIdleFrames.
  void EndFrame();

  // Textures rendered so far (tests check that an unchanged text is not rendered again).
  uint64_t renderCount() const { return renders_; }

 private:
  struct Entry {
    // What the fit was worked out for.
    std::string text;
    int layoutSize = 0;
    int minSize = 0;
    int boxWidth = 0;
    int boxHeight = 0;
    bool bold = false;
    // What it chose, and what the texture shows.
    std::string lines;
    std::string renderedLines;
    int fitSize = 0;
    bool fits = true;
    int pixelSize = 0;
    engine::TextAlignment alignment = engine::TextAlignment::Center;
    Rendered rendered;
    uint64_t lastUsed = 0;
  };
  void Fit(Entry& e);
  void Render(Entry& e);

  SDL_Renderer* renderer_ = nullptr;
  bool ttfStarted_ = false;
  std::filesystem::path regularPath_, boldPath_;
  std::string error_;
  std::map<std::pair<int, bool>, TTF_Font*> fonts_;
  std::unordered_map<uint64_t, Entry> texts_;  // by the Text component's handle
  uint64_t frame_ = 0;
  uint64_t renders_ = 0;
};

}  // namespace desktop
