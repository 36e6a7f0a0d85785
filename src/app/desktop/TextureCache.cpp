#include "app/desktop/TextureCache.h"

#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "app/desktop/TextCache.h"
#include "platform/SafeFile.h"

namespace desktop {
namespace {

int Pixels(float px) {
  return std::clamp(static_cast<int>(std::lround(px)), 1, TextureCache::kMaxRaster);
}

bool EndsWithSvg(const std::string& s) {
  if (s.size() < 4) return false;
  std::string tail = s.substr(s.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".svg";
}

// A colour of the id's own: the hue from a hash of its name, soft enough to read a dark
// letter on. "trash_0" and "trash_1" differ, so two missing pieces side by side are told apart.
SDL_Color PlaceholderColor(std::string_view id) {
  uint32_t h = 2166136261u;
  for (char c : id) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  const float hue = static_cast<float>(h % 360u) / 60.0f;
  const float s = 0.45f, v = 0.92f;
  const float c = v * s;
  const float x = c * (1.0f - std::fabs(std::fmod(hue, 2.0f) - 1.0f));
  float r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue)) {
    case 0:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    default:
      r = c, b = x;
      break;
  }
  const float m = v - c;
  auto byte = [m](float f) { return static_cast<Uint8>(std::lround((f + m) * 255.0f)); };
  return {byte(r), byte(g), byte(b), 255};
}

// In place, on a 32-bit surface.
void Flip(SDL_Surface* s, bool x, bool y) {
  SDL_LockSurface(s);
  auto* base = static_cast<uint8_t*>(s->pixels);
  if (x) {
    for (int row = 0; row < s->h; ++row) {
      auto* p = reinterpret_cast<uint32_t*>(base + row * s->pitch);
      std::reverse(p, p + s->w);
    }
  }
  if (y) {
    const size_t bytes = static_cast<size_t>(s->w) * 4;
    for (int top = 0, bottom = s->h - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(base + top * s->pitch, base + top * s->pitch + bytes,
                       base + bottom * s->pitch);
  }
  SDL_UnlockSurface(s);
}

// The viewBox's width and height of an SVG file (or its width and height attributes), which
// nine-slice borders are measured in. Reads only regular files, and looks only at the opening
// tag.
bool ViewBoxSize(const std::filesystem::path& file, engine::Vec2& out) {
  std::string head;
  if (platform::safe_file::ReadWhole(file, head, TextureCache::kMaxArtBytes) != 0) return false;
  if (head.size() > 4096) head.resize(4096);
  const size_t svg = head.find("<svg");
  if (svg == std::string::npos) return false;
  const size_t end = head.find('>', svg);
  const std::string tag =
      head.substr(svg, end == std::string::npos ? std::string::npos : end - svg);
  auto attribute = [&tag](const char* name) -> std::string {
    const std::string key = std::string(" ") + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    const size_t to = tag.find('"', from);
    return to == std::string::npos ? "" : tag.substr(from, to - from);
  };
  float x = 0, y = 0, w = 0, h = 0;
  const std::string box = attribute("viewBox");
  if (!box.empty() && std::sscanf(box.c_str(), "%f%*[ ,]%f%*[ ,]%f%*[ ,]%f", &x, &y, &w, &h) == 4 &&
      w > 0 && h > 0) {
    out = {w, h};
    return true;
  }
  w = std::strtof(attribute("width").c_str(), nullptr);
  h = std::strtof(attribute("height").c_str(), nullptr);
  if (w > 0 && h > 0) {
    out = {w, h};
    return true;
  }
  return false;
}

// Whether an RGBA32 picture covers its whole rectangle. A picture that is opaque but for a
// soft rim of one pixel (a rasterised edge that falls between pixels: a 9 x 0.593-unit board
// drawn 486 x 32 px has one such column, alpha 148) counts, and its rim is made opaque: boards
// stacked edge to edge then meet without a seam, and copy without a blend per pixel.
bool Opaque(SDL_Surface* s) {
  SDL_LockSurface(s);
  auto alpha = [s](int x, int y) -> uint8_t& {
    return static_cast<uint8_t*>(s->pixels)[y * s->pitch + x * 4 + 3];
  };
  bool opaque = true;
  for (int y = 0; y < s->h && opaque; ++y) {
    const bool rimRow = y == 0 || y == s->h - 1;
    for (int x = 0; x < s->w; ++x) {
      const bool rim = rimRow || x == 0 || x == s->w - 1;
      if (alpha(x, y) < (rim ? 128 : 255)) {
        opaque = false;
        break;
      }
    }
  }
  if (opaque)
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) alpha(x, y) = 255;
  SDL_UnlockSurface(s);
  return opaque;
}

// How many numbers an SVG holds: coordinates, mostly, so twice the points of its paths. A
// cheap upper bound on the rasteriser's work, counted before it sees the file.
size_t CountNumbers(std::string_view text) {
  size_t n = 0;
  bool inNumber = false;
  for (const char c : text) {
    const bool digit = c >= '0' && c <= '9';
    if (digit && !inNumber) ++n;
    inNumber = digit || (inNumber && (c == '.' || c == 'e' || c == 'E'));
  }
  return n;
}

// One SVG rasterised on a thread of its own, which the caller waits for up to a budget. The
// rasteriser cannot be interrupted, so a job that runs out of time is abandoned: the worker
// finishes alone, frees its picture and ends. The job is shared, so either side may be last.
struct RasterJob {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  SDL_Surface* result = nullptr;
  std::string error;
  std::shared_ptr<const std::string> bytes;
  int width = 0, height = 0;
};

void RunRasterJob(const std::shared_ptr<RasterJob>& job) {
  SDL_RWops* rw = SDL_RWFromConstMem(job->bytes->data(), static_cast<int>(job->bytes->size()));
  SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, job->width, job->height) : nullptr;
  if (rw) SDL_RWclose(rw);
  const std::string error = s ? "" : IMG_GetError();  // SDL's error text is per thread
  std::lock_guard<std::mutex> lock(job->mutex);
  if (job->abandoned) {
    if (s) SDL_FreeSurface(s);
  } else {
    job->result = s;
    job->error = error;
  }
  job->done = true;
  job->finished.notify_all();
}

// The picture, or null with `error` set ("" and `timedOut` when the budget ran out).
SDL_Surface* RasteriseSvg(std::shared_ptr<const std::string> bytes, int width, int height,
                          double budgetSeconds, bool& timedOut, std::string& error) {
  auto job = std::make_shared<RasterJob>();
  job->bytes = std::move(bytes);
  job->width = width;
  job->height = height;
#ifdef __EMSCRIPTEN__
  // The browser build has no threads: the picture is made here, whatever it takes.
  (void)budgetSeconds;
  (void)timedOut;
  RunRasterJob(job);
  error = job->error;
  return job->result;
#endif
  std::thread worker(RunRasterJob, job);
  std::unique_lock<std::mutex> lock(job->mutex);
  const bool done = job->finished.wait_for(lock, std::chrono::duration<double>(budgetSeconds),
                                           [&] { return job->done; });
  if (!done) {
    job->abandoned = true;
    lock.unlock();
    worker.detach();
    timedOut = true;
    return nullptr;
  }
  lock.unlock();
  worker.join();
  error = job->error;
  return job->result;
}

}  // namespace

TextureCache::~TextureCache() {
  Close();
}

void TextureCache::Open(SDL_Renderer* renderer, TextCache* text) {
  Close();
  renderer_ = renderer;
  text_ = text;
}

void TextureCache::DropRaster(Raster& r) {
  for (SDL_Texture*& t : r.looks) {
    if (t) SDL_DestroyTexture(t);
    t = nullptr;
  }
}

void TextureCache::Close() {
  for (auto& [id, e] : entries_)
    for (Raster& r : e.rasters) DropRaster(r);
  entries_.clear();
  renderer_ = nullptr;
  builtForHeight_ = 0;
}

void TextureCache::SetViewHeight(int heightPx) {
  if (builtForHeight_ > 0) {
    const double ratio = static_cast<double>(heightPx) / builtForHeight_;
    if (ratio <= 1.5 && ratio >= 1.0 / 1.5) return;
    for (auto& [id, e] : entries_) {
      for (Raster& r : e.rasters) DropRaster(r);
      e.rasters.clear();
      e.made = 0;
    }
  }
  builtForHeight_ = heightPx;
}

TextureCache::Raster* TextureCache::Choose(Entry& e, int width, int height) {
  for (Raster& r : e.rasters)
    if (std::abs(r.width - width) <= 1 && std::abs(r.height - height) <= 1) return &r;
  if (e.made >= kExactRasters) {
    // A size that keeps changing: the smallest raster that is at most a quarter too small.
    Raster* best = nullptr;
    for (Raster& r : e.rasters)
      if (r.width * 5 >= width * 4 && r.height * 5 >= height * 4 &&
          (!best || r.width * r.height < best->width * best->height))
        best = &r;
    if (best) return best;
    // Room to grow into, so the next frames of the animation reuse it.
    width = std::min(kMaxRaster, width * 5 / 4 + 1);
    height = std::min(kMaxRaster, height * 5 / 4 + 1);
  }
  ++e.made;
  Raster fresh;
  fresh.width = width;
  fresh.height = height;
  if (e.rasters.size() < kSizesPerId) {
    e.rasters.push_back(fresh);
    return &e.rasters.back();
  }
  Raster* oldest = &e.rasters.front();
  for (Raster& r : e.rasters)
    if (r.lastUsed < oldest->lastUsed) oldest = &r;
  DropRaster(*oldest);
  *oldest = fresh;
  return oldest;
}

TextureCache::Entry& TextureCache::Find(std::string_view id) {
  auto it = entries_.find(id);
  if (it != entries_.end()) return it->second;
  Entry e;
  if (const SpriteAtlas::Entry* a = atlas_.Find(id)) {
    e.aspect = a->size.x / a->size.y;
    e.meta.size = a->size;
    e.meta.aspect = e.aspect;
    e.meta.pivot = a->pivot;
    engine::Vec2 box;
    if (a->sliced && ViewBoxSize(a->file, box)) {
      e.meta.sliced = true;
      e.meta.left = std::clamp(a->slice[0] / box.x, 0.0f, 0.5f);
      e.meta.top = std::clamp(a->slice[1] / box.y, 0.0f, 0.5f);
      e.meta.right = std::clamp(a->slice[2] / box.x, 0.0f, 0.5f);
      e.meta.bottom = std::clamp(a->slice[3] / box.y, 0.0f, 0.5f);
    }
  }
  return entries_.emplace(std::string(id), std::move(e)).first->second;
}

const TextureCache::Meta& TextureCache::Info(std::string_view id) {
  return Find(id).meta;
}

TextureCache::Sprite TextureCache::Get(std::string_view id, float widthPx, float heightPx,
                                       bool mirrorX, bool mirrorY) {
  if (!renderer_) return {};
  Entry& e = Find(id);
  Raster* r = Choose(e, Pixels(widthPx), Pixels(heightPx));
  r->lastUsed = ++uses_;
  const int look = (mirrorX ? 1 : 0) | (mirrorY ? 2 : 0);
  SDL_Texture*& t = r->looks[static_cast<size_t>(look)];
  if (!t) t = MakeLook(id, e, *r, look);
  return {t, r->width, r->height, e.aspect, e.placeholder, r->opaque, &e.meta};
}

SDL_Texture* TextureCache::MakeLook(std::string_view id, Entry& e, Raster& r, int look) {
  SDL_Surface* s = LoadSurface(id, e, r.width, r.height);
  if (!s) return nullptr;
  r.opaque = Opaque(s);
  Flip(s, (look & 1) != 0, (look & 2) != 0);
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
  SDL_FreeSurface(s);
  if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  ++rasters_;
  return t;
}

bool TextureCache::ReadArt(std::string_view id, Entry& e, const std::filesystem::path& file) {
  if (e.read) return e.bytes != nullptr;
  e.read = true;
  const std::string path = file.string();
  e.svg = EndsWithSvg(path);
  auto bytes = std::make_shared<std::string>();
  const int err = platform::safe_file::ReadWhole(file, *bytes, kMaxArtBytes);
  if (err != 0) {
    atlas_.ReportUnloadable(
        id, err == ENOENT
                ? "no file \"" + path + "\""
                : "\"" + path + "\" " + platform::safe_file::ReadProblem(err, kMaxArtBytes));
    return false;
  }
  if (const size_t numbers = e.svg ? CountNumbers(*bytes) : 0; numbers > kMaxSvgNumbers) {
    atlas_.ReportUnloadable(
        id, "\"" + path + "\" is too detailed to draw: " + std::to_string(numbers) +
                " numbers, more than " + std::to_string(kMaxSvgNumbers) + "; simplify its paths");
    return false;
  }
  e.bytes = std::move(bytes);
  return true;
}

SDL_Surface* TextureCache::LoadSurface(std::string_view id, Entry& e, int width, int height) {
  SDL_Surface* loaded = nullptr;
  const SpriteAtlas::Entry* a = e.failed ? nullptr : atlas_.Find(id);
  if (a && ReadArt(id, e, a->file)) {
    const std::string path = a->file.string();
    if (e.svg) {
      // Sized SVG loads keep the picture's proportions inside width x height.
      bool timedOut = false;
      std::string error;
      loaded = RasteriseSvg(e.bytes, width, height, rasterBudgetSeconds, timedOut, error);
      if (timedOut) {
        char budget[32];
        std::snprintf(budget, sizeof budget, "%.2f", rasterBudgetSeconds);
        atlas_.ReportUnloadable(id, "\"" + path + "\" took longer than " + budget +
                                        " s to draw at " + std::to_string(width) + " x " +
                                        std::to_string(height) + " pixels; simplify its paths");
      } else if (!loaded) {
        atlas_.ReportUnloadable(id, "\"" + path + "\": " + error);
      }
    } else if (SDL_RWops* rw =
                   SDL_RWFromConstMem(e.bytes->data(), static_cast<int>(e.bytes->size()))) {
      loaded = IMG_Load_RW(rw, 1);
      if (!loaded) atlas_.ReportUnloadable(id, std::string("\"") + path + "\": " + IMG_GetError());
    }
  }
  if (a && !loaded) e.failed = true;
  if (!loaded) {
    e.placeholder = true;
    return MakePlaceholder(id, width, height);
  }
  e.placeholder = false;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba || (rgba->w == width && rgba->h == height)) return rgba;
  // Stretched once here, so that every frame draws it at its own size.
  SDL_Surface* sized = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (sized && SDL_SoftStretchLinear(rgba, nullptr, sized, nullptr) != 0) {
    SDL_SetSurfaceBlendMode(rgba, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(rgba, nullptr, sized, nullptr);
  }
  SDL_FreeSurface(rgba);
  return sized;
}

SDL_Surface* TextureCache::MakePlaceholder(std::string_view id, int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  const SDL_Color fill = PlaceholderColor(id);
  const SDL_Color edge{static_cast<Uint8>(fill.r * 3 / 5), static_cast<Uint8>(fill.g * 3 / 5),
                       static_cast<Uint8>(fill.b * 3 / 5), 255};
  const float small = static_cast<float>(std::min(w, h));
  const float radius = 0.22f * small;
  const float border = std::max(1.0f, 0.06f * small);
  SDL_LockSurface(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < w; ++x) {
      // How far inside the rounded rectangle's edge the pixel's centre is (negative outside).
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      const float cx = std::clamp(px, radius, static_cast<float>(w) - radius);
      const float cy = std::clamp(py, radius, static_cast<float>(h) - radius);
      const float corner = radius - std::hypot(px - cx, py - cy);
      const float inside =
          std::min({corner, px, py, static_cast<float>(w) - px, static_cast<float>(h) - py});
      const float alpha = std::clamp(inside + 0.5f, 0.0f, 1.0f);
      const SDL_Color c = inside < border ? edge : fill;
      row[x] = SDL_MapRGBA(s->format, c.r, c.g, c.b, static_cast<Uint8>(alpha * 255.0f));
    }
  }
  SDL_UnlockSurface(s);
  if (text_ && !id.empty() && small >= 8.0f) {
    if (TTF_Font* font = text_->Font(static_cast<int>(small * 0.6f), true)) {
      const char letter[2] = {
          static_cast<char>(std::toupper(static_cast<unsigned char>(id.front()))), '\0'};
      if (SDL_Surface* glyph = TTF_RenderUTF8_Blended(font, letter, SDL_Color{32, 40, 48, 255})) {
        SDL_Rect dst{(w - glyph->w) / 2, (h - glyph->h) / 2, glyph->w, glyph->h};
        SDL_SetSurfaceBlendMode(glyph, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(glyph, nullptr, s, &dst);
        SDL_FreeSurface(glyph);
      }
    }
  }
  return s;
}

}  // namespace desktop
