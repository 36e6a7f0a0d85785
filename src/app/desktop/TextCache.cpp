/*
 * Turns UI strings into white SDL textures and keeps them between frames. Open has to succeed
 * first: it starts SDL_ttf and locates both font files, while the fonts themselves are opened per
 * size and weight on demand. Get compares a component's current string and style with its cached
 * entry and calls Render only on a difference; Render in turn asks Font. EndFrame advances the
 * frame counter that Get stamps on entries, and from time to time sweeps out the stale ones. An
 * empty regular font path is the shared sign that no text can be drawn.
 */
#include "app/desktop/TextCache.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "engine/Log.h"

namespace desktop {
namespace {
constexpr engine::LogTopic kLog{"fonts"};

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

std::filesystem::path TextCache::FindFont(const char* file) {
  std::error_code ec;
  // A variable that is set but empty counts as not set.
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
  // Lets Open be called again: textures of the previous renderer go before the pointer to it is
  // replaced.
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
    // available() looks at the regular path alone, so it must be emptied even when only the bold
    // file is missing. SDL_ttf stays started until Close.
    regularPath_.clear();
    boldPath_.clear();
    return false;
  }
  error_.clear();
  return true;
}

void TextCache::Close() {
  for (auto& [key, e] : texts_)
    if (e.rendered.texture) SDL_DestroyTexture(e.rendered.texture);
  texts_.clear();
  // Fonts have to be closed before TTF_Quit shuts the library down. The textures above belong to
  // the renderer, so Close must run while that still exists.
  for (auto& [key, font] : fonts_) TTF_CloseFont(font);
  fonts_.clear();
  if (ttfStarted_) TTF_Quit();
  ttfStarted_ = false;
  regularPath_.clear();
  boldPath_.clear();
  renderer_ = nullptr;
}

TTF_Font* TextCache::Font(int pixelSize, bool bold) {
  if (!available()) return nullptr;
  // Clamped before the key is built, so requests for 2000 and 1024 pixels share one font.
  pixelSize = std::clamp(pixelSize, 1, 1024);
  const auto key = std::make_pair(pixelSize, bold);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  const std::filesystem::path& path = bold ? boldPath_ : regularPath_;
  TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
  if (!font) {
    kLog.Error("\"" + path.string() + "\" does not open (" + TTF_GetError() +
               "); reinstall fonts-dejavu-core.");
    // Done after the message, since `path` may refer to this very member. A bold font that fails
    // also ends up here, and Get then returns nothing for any text until the next Open.
    regularPath_.clear();  // no point trying every frame
    return nullptr;
  }
  fonts_.emplace(key, font);
  return font;
}

TextCache::Rendered TextCache::Get(const engine::Text& text, int pixelSize) {
  if (!available() || text.text.empty()) return {};
  pixelSize = std::clamp(pixelSize, 1, 1024);
  // Index in the upper half, generation in the lower: index 3 with generation 2 gives
  // 0x0000000300000002. The same index with a new generation therefore gets an entry of its own.
  const uint64_t key = (static_cast<uint64_t>(text.handleIndex()) << 32) | text.handleGeneration();
  Entry& e = texts_[key];
  // Stamped before the comparison, so that a cache hit also keeps the entry from being swept.
  e.lastUsed = frame_;
  // A new entry, or one whose last rendering failed, has no texture and so is rendered on this
  // call.
  if (e.rendered.texture && e.text == text.text && e.pixelSize == pixelSize &&
      e.bold == text.bold && e.alignment == text.alignment)
    return e.rendered;
  e.text = text.text;
  e.pixelSize = pixelSize;
  e.bold = text.bold;
  e.alignment = text.alignment;
  Render(e);
  return e.rendered;
}

void TextCache::Render(Entry& e) {
  if (e.rendered.texture) SDL_DestroyTexture(e.rendered.texture);
  // Cleared at once, so that the early returns below leave an empty result and not a destroyed
  // texture.
  e.rendered = {};
  TTF_Font* font = Font(e.pixelSize, e.bold);
  if (!font || !renderer_) return;
  // The alignment is a setting of the font, which texts of the same size and weight share, so it
  // is set before each rendering.
  TTF_SetFontWrappedAlign(font, WrappedAlign(e.alignment));
  // A wrap length of 0 breaks lines only at '\n'.
  SDL_Surface* s =
      TTF_RenderUTF8_Blended_Wrapped(font, e.text.c_str(), SDL_Color{255, 255, 255, 255}, 0);
  if (!s) return;  // e.g. a string of only line breaks
  e.rendered.texture = SDL_CreateTextureFromSurface(renderer_, s);
  e.rendered.width = s->w;
  e.rendered.height = s->h;
  SDL_FreeSurface(s);
  if (e.rendered.texture) SDL_SetTextureBlendMode(e.rendered.texture, SDL_BLENDMODE_BLEND);
  ++renders_;
}

void TextCache::EndFrame() {
  ++frame_;
  // Sweeping only every 60th frame means an entry goes 121 to 180 frames after its last use: one
  // last used at frame 10 survives the sweep at 120 and goes at 180.
  if (frame_ % 60 != 0) return;
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.lastUsed > kIdleFrames) {
      if (it->second.rendered.texture) SDL_DestroyTexture(it->second.rendered.texture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace desktop
