/*
 * Turns UI texts into SDL textures and keeps them, so that an unchanged text costs a lookup
 * instead of a render. Get works in two stages: Fit chooses line breaks and a size through
 * LabelFit, then Render draws those lines at the scaled size, and each stage is skipped while its
 * inputs stay the same. Both take their fonts from Font, which opens each size and weight once.
 * Open must succeed before texts are drawn, EndFrame ages out entries no longer asked for, and
 * Close releases everything.
 */
#include "app/desktop/TextCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "app/desktop/LabelFit.h"
#include "engine/Log.h"

namespace desktop {
namespace {
constexpr engine::LogTopic kLog{"fonts"};

// Only the horizontal part matters for lines within a texture; the centred alignments fall to the
// default.
int WrappedAlign(engine::TextAlignment a) {
  switch (a) {
    case engine::TextAlignment::TopLeft:
    case engine::TextAlignment::Left:
    case engine::TextAlignment::BottomLeft:
      return TTF_WRAPPED_ALIGN_LEFT;
    case engine::TextAlignment::TopRight:
    case engine::TextAlignment::Right:
    case engine::TextAlignment::BottomRight:
      return TTF_WRAPPED_ALIGN_RIGHT;
    default:
      return TTF_WRAPPED_ALIGN_CENTER;
  }
}

}  // namespace

TextCache::~TextCache() {
  Close();
}

// Returns an empty path when the file is not found. An empty BEATSWEEP_FONT_DIR counts as unset,
// and the error_code overload makes a folder that cannot be read a plain "no" instead of an
// exception.
std::filesystem::path TextCache::FindFont(const char* file) {
  std::error_code ec;
  if (const char* env = std::getenv("BEATSWEEP_FONT_DIR"); env && *env) {
    // An explicit folder is the only place looked at, so a test can hide the fonts.
    const std::filesystem::path p = std::filesystem::path(env) / file;
    return std::filesystem::is_regular_file(p, ec) ? p : std::filesystem::path{};
  }
  for (const char* dir :
       {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF"}) {
    const std::filesystem::path p = std::filesystem::path(dir) / file;
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
  return {};
}

bool TextCache::Open(SDL_Renderer* renderer) {
  // Textures belong to the renderer that made them, so none may be carried over to a new one.
  Close();
  renderer_ = renderer;
  if (TTF_Init() != 0) {
    error_ = std::string("SDL_ttf does not start (") + TTF_GetError() + "); texts are not drawn.";
    kLog.Error(error_);
    return false;
  }
  ttfStarted_ = true;
  regularPath_ = FindFont(kRegular);
  boldPath_ = FindFont(kBold);
  if (regularPath_.empty() || boldPath_.empty()) {
    const char* missing = regularPath_.empty() ? kRegular : kBold;
    const char* env = std::getenv("BEATSWEEP_FONT_DIR");
    error_ = std::string(missing) + " is not in " +
             (env && *env ? env : "/usr/share/fonts/truetype/dejavu") +
             "; texts are not drawn. Install the fonts with "
             "\"apt-get install fonts-dejavu-core\" (or set BEATSWEEP_FONT_DIR to a folder "
             "holding DejaVuSans.ttf and DejaVuSans-Bold.ttf).";
    kLog.Error(error_);
    // One missing face drops both paths. SDL_ttf stays started here; Close stops it.
    regularPath_.clear();
    boldPath_.clear();
    return false;
  }
  error_.clear();
  return true;
}

// Must run while the renderer still exists, since SDL_DestroyRenderer frees its textures itself.
// Fonts are closed before TTF_Quit, which they depend on. Everything is reset, so a second call
// does nothing.
void TextCache::Close() {
  for (auto& [key, e] : texts_)
    if (e.rendered.texture) SDL_DestroyTexture(e.rendered.texture);
  texts_.clear();
  for (auto& [key, font] : fonts_) TTF_CloseFont(font);
  fonts_.clear();
  if (ttfStarted_) TTF_Quit();
  ttfStarted_ = false;
  regularPath_.clear();
  boldPath_.clear();
  renderer_ = nullptr;
}

// The cache owns the returned font: callers must not close it. Fonts stay open until Close,
// including those opened only to try a size in Fit.
TTF_Font* TextCache::Font(int pixelSize, bool bold) {
  if (!available()) return nullptr;
  pixelSize = std::clamp(pixelSize, 1, 1024);
  const auto key = std::make_pair(pixelSize, bold);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  const std::filesystem::path& path = bold ? boldPath_ : regularPath_;
  TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
  if (!font) {
    kLog.Error("\"" + path.string() + "\" does not open (" + TTF_GetError() +
               "); reinstall fonts-dejavu-core.");
    regularPath_.clear();  // no point trying every frame
    return nullptr;
  }
  fonts_.emplace(key, font);
  return font;
}

// With the smallest size equal to the size and no box, Fit takes the text as it stands.
TextCache::Rendered TextCache::Get(const engine::Text& text, int pixelSize) {
  return Get(text, pixelSize, pixelSize, 0.0f, 0.0f);
}

// The returned texture stays the cache's own. A later Get for the same text or an EndFrame may
// destroy it, so ask again each frame instead of keeping it.
TextCache::Rendered TextCache::Get(const engine::Text& text, int pixelSize, int minPixelSize,
                                   float boxWidth, float boxHeight, float scale) {
  if (!available() || text.text.empty()) return {};
  pixelSize = std::clamp(pixelSize, 1, 1024);
  minPixelSize = std::clamp(minPixelSize, 1, pixelSize);
  // Index 3 with generation 2 gives 0x300000002, so a new text that reuses a slot under another
  // generation does not find the old one's entry.
  const uint64_t key = (static_cast<uint64_t>(text.handleIndex()) << 32) | text.handleGeneration();
  Entry& e = texts_[key];
  e.lastUsed = frame_;
  // Whole pixels keep tiny changes of the box from causing a new fit: 200.7 and 200.2 are both
  // 200. A value of 0 leaves the side unbounded.
  const int bw = boxWidth > 0.0f ? static_cast<int>(std::floor(boxWidth)) : 0;
  const int bh = boxHeight > 0.0f ? static_cast<int>(std::floor(boxHeight)) : 0;
  // The scale is left out on purpose of this test: a text that grows or shrinks in an animation
  // keeps its line breaks and is only rendered at a new size.
  if (e.fitSize == 0 || e.text != text.text || e.layoutSize != pixelSize ||
      e.minSize != minPixelSize || e.boxWidth != bw || e.boxHeight != bh || e.bold != text.bold) {
    e.text = text.text;
    e.layoutSize = pixelSize;
    e.minSize = minPixelSize;
    e.boxWidth = bw;
    e.boxHeight = bh;
    e.bold = text.bold;
    Fit(e);
  }
  // A fitted size of 43 at scale 1.5 is 64.5, rendered at 65. A negative scale counts by its size,
  // and a scale of 0 still gives 1 px.
  const int px = std::clamp(
      static_cast<int>(std::lround(static_cast<float>(e.fitSize) * std::fabs(scale))), 1, 1024);
  if (e.rendered.texture && e.pixelSize == px && e.alignment == text.alignment &&
      e.renderedLines == e.lines)
    return e.rendered;
  e.pixelSize = px;
  e.alignment = text.alignment;
  e.renderedLines = e.lines;
  Render(e);
  return e.rendered;
}

// Without a font or a box there is nothing to measure, so the text is taken as it is. fitSize is
// set even then, as 0 would make Get fit again on every call.
void TextCache::Fit(Entry& e) {
  TTF_Font* probe = Font(e.layoutSize, e.bold);
  if (!probe || (e.boxWidth <= 0 && e.boxHeight <= 0)) {
    e.lines = e.text;
    e.fitSize = e.layoutSize;
    e.fits = true;
    return;
  }
  const bool bold = e.bold;
  LabelFit::Font font;
  font.width = [this, bold](std::string_view line, int px) {
    TTF_Font* f = Font(px, bold);
    int w = 0, h = 0;
    if (!f || line.empty()) return 0;
    // SDL_ttf needs a terminating zero, which a view into a longer text does not have.
    const std::string s(line);
    TTF_SizeUTF8(f, s.c_str(), &w, &h);
    return w;
  };
  // As SDL_ttf lays out several lines: a line skip apart, the last one a font's height tall.
  font.height = [this, bold](int lines, int px) {
    TTF_Font* f = Font(px, bold);
    if (!f) return 0;
    // Three lines with a skip of 20 and a font height of 24 are 64 tall.
    return (lines - 1) * TTF_FontLineSkip(f) + TTF_FontHeight(f);
  };
  LabelFit::Layout l =
      LabelFit::Choose(e.text, e.layoutSize, e.minSize, static_cast<float>(e.boxWidth),
                       static_cast<float>(e.boxHeight), font);
  e.lines = std::move(l.lines);
  e.fitSize = l.pixelSize;
  e.fits = l.fits;
}

void TextCache::Render(Entry& e) {
  if (e.rendered.texture) SDL_DestroyTexture(e.rendered.texture);
  // Cleared before anything can fail, so an early return leaves no pointer to the destroyed
  // texture.
  e.rendered = {};
  TTF_Font* font = Font(e.pixelSize, e.bold);
  if (!font || !renderer_) return;
  // The alignment is a setting of the font, which texts of the same size and weight share, so it
  // is set before each render.
  TTF_SetFontWrappedAlign(font, WrappedAlign(e.alignment));
  // A wrap length of 0 breaks lines only at '\n'.
  SDL_Surface* s =
      TTF_RenderUTF8_Blended_Wrapped(font, e.lines.c_str(), SDL_Color{255, 255, 255, 255}, 0);
  if (!s) return;  // e.g. a string of only line breaks
  e.rendered.texture = SDL_CreateTextureFromSurface(renderer_, s);
  e.rendered.width = s->w;
  e.rendered.height = s->h;
  e.rendered.pixelSize = e.pixelSize;
  e.rendered.fits = e.fits;
  SDL_FreeSurface(s);
  if (e.rendered.texture) SDL_SetTextureBlendMode(e.rendered.texture, SDL_BLENDMODE_BLEND);
  ++renders_;
}

void TextCache::EndFrame() {
  ++frame_;
  if (frame_ % 60 != 0) return;
  for (auto it = texts_.begin(); it != texts_.end();) {
    // Entries are not removed when their text goes away; they simply stop being asked for and are
    // dropped at the first sweep after kIdleFrames have passed.
    if (frame_ - it->second.lastUsed > kIdleFrames) {
      if (it->second.rendered.texture) SDL_DestroyTexture(it->second.rendered.texture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace desktop
