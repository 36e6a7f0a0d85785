#include "app/desktop/TextureCache.h"

#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef __EMSCRIPTEN__
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "app/desktop/ImageHeader.h"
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

#ifdef __EMSCRIPTEN__
}  // namespace

// The browser build has no processes: the picture is made here, whatever it takes.
class RasterWorker {
 public:
  SDL_Surface* Rasterise(const std::string& bytes, int width, int height, double, bool& timedOut,
                         std::string& error) {
    timedOut = false;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, width, height) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!s) error = IMG_GetError();
    return s;
  }
};

namespace {
#else
// What the parent asks: a picture at a size, the file's bytes following.
struct RasterRequest {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytes = 0;
};
// What the worker answers before the pixels: the picture's size, or the length of an error
// text that follows instead.
struct RasterReply {
  int32_t width = 0;
  int32_t height = 0;
  int32_t errorBytes = 0;
};

bool SendAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL: a worker that died is an error here, not a SIGPIPE for the game.
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReceiveAll(int fd, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes by `deadline`; false on the end of the socket or the deadline
// (`late` set).
bool ReceiveBy(int fd, char* out, size_t size, std::chrono::steady_clock::time_point deadline,
               bool& late) {
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      late = true;
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count() + 1, 60000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) continue;
    const ssize_t n = ::read(fd, out, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The worker's loop: a request, a picture, an answer, until the game closes its end. It ends
// without running anything of the game's (no exit handlers, no flushing of stdio it shares).
[[noreturn]] void ServeRasters(int fd) {
  for (;;) {
    RasterRequest request;
    if (!ReceiveAll(fd, &request, sizeof request) || request.bytes < 0 ||
        request.bytes > TextureCache::kMaxArtBytes)
      ::_exit(0);
    std::string bytes(static_cast<size_t>(request.bytes), '\0');
    if (!ReceiveAll(fd, bytes.data(), bytes.size())) ::_exit(0);
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, request.width, request.height) : nullptr;
    if (rw) SDL_RWclose(rw);
    SDL_Surface* rgba = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (s) SDL_FreeSurface(s);
    RasterReply reply;
    bool ok = true;
    if (!rgba) {
      const std::string error = IMG_GetError();
      reply.errorBytes = static_cast<int32_t>(std::clamp<size_t>(error.size(), 1, 1000));
      ok = SendAll(fd, &reply, sizeof reply) &&
           SendAll(fd, error.empty() ? "?" : error.data(), static_cast<size_t>(reply.errorBytes));
    } else {
      reply.width = rgba->w;
      reply.height = rgba->h;
      ok = SendAll(fd, &reply, sizeof reply);
      for (int row = 0; ok && row < rgba->h; ++row)
        ok = SendAll(fd, static_cast<const char*>(rgba->pixels) + row * rgba->pitch,
                     static_cast<size_t>(rgba->w) * 4);
      SDL_FreeSurface(rgba);
    }
    if (!ok) ::_exit(0);
  }
}

}  // namespace

// The rasteriser cannot be interrupted, and a picture can make it run for minutes and grow
// without end (a 179-byte SVG grew the process by 4 GB), so it runs in a worker process, made
// when the first SVG is drawn and reused for the next ones. A picture that runs out of time
// gets the worker killed: giving up on a picture stops its work and frees its memory at once,
// and the next picture gets a fresh worker. The worker only rasterises into its own memory and
// answers through a socket; it dies with the game.
class RasterWorker {
 public:
  ~RasterWorker() { Stop(); }

  // The picture, or null with `error` set ("" and `timedOut` when the budget ran out).
  SDL_Surface* Rasterise(const std::string& bytes, int width, int height, double budgetSeconds,
                         bool& timedOut, std::string& error) {
    timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::max(0.0, budgetSeconds)));
    if (pid_ <= 0 && !Start(error)) return nullptr;
    const RasterRequest request{width, height, static_cast<int32_t>(bytes.size())};
    if (!SendAll(fd_, &request, sizeof request) || !SendAll(fd_, bytes.data(), bytes.size())) {
      Stop();
      error = "the rasteriser stopped answering";
      return nullptr;
    }
    bool late = false;
    bool whole = false;
    RasterReply reply;
    SDL_Surface* s = nullptr;
    if (ReceiveBy(fd_, reinterpret_cast<char*>(&reply), sizeof reply, deadline, late)) {
      if (reply.errorBytes > 0 && reply.errorBytes <= 1000) {
        std::string text(static_cast<size_t>(reply.errorBytes), '\0');
        whole = ReceiveBy(fd_, text.data(), text.size(), deadline, late);
        if (whole) error = text;
      } else if (reply.width > 0 && reply.height > 0 && reply.width <= width &&
                 reply.height <= height) {
        s = SDL_CreateRGBSurfaceWithFormat(0, reply.width, reply.height, 32,
                                           SDL_PIXELFORMAT_RGBA32);
        whole = s != nullptr;
        for (int row = 0; whole && row < reply.height; ++row)
          whole = ReceiveBy(fd_, static_cast<char*>(s->pixels) + row * s->pitch,
                            static_cast<size_t>(reply.width) * 4, deadline, late);
        if (!whole && s) {
          SDL_FreeSurface(s);
          s = nullptr;
        }
      }
    }
    if (!whole) {
      // Out of time, died, or answered nonsense: this worker is done.
      const int status = Stop();
      if (late) {
        timedOut = true;
      } else if (error.empty()) {
        error = WIFSIGNALED(status)
                    ? "the rasteriser died on it (signal " + std::to_string(WTERMSIG(status)) + ")"
                    : "the rasteriser gave no picture";
      }
    }
    return s;
  }

 private:
  bool Start(std::string& error) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      error = std::string("no socket for the rasteriser (") + std::strerror(errno) + ")";
      return false;
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(0);  // the game ended before the line above
      ServeRasters(fds[1]);
    }
    ::close(fds[1]);
    if (child < 0) {
      ::close(fds[0]);
      error = std::string("no process for the rasteriser (") + std::strerror(errno) + ")";
      return false;
    }
    pid_ = child;
    fd_ = fds[0];
    return true;
  }

  // Kills the worker (it may be deep in a picture) and returns its wait status.
  int Stop() {
    int status = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
    return status;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
};

namespace {

#endif

}  // namespace

TextureCache::TextureCache(SpriteAtlas& atlas) : atlas_(atlas) {}

TextureCache::~TextureCache() {
  Close();
}

void TextureCache::Open(SDL_Renderer* renderer, TextCache* text) {
  Close();
  startSecondsUsed_ = 0;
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
  worker_.reset();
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
    startSecondsUsed_ = 0;  // every picture is made again: a new start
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
  if (!e.svg) {
    // Decoded only with a size in bounds: the decoder allocates what the header claims.
    if (const ImageHeader header = ImageHeader::Check(*bytes); !header.problem.empty()) {
      atlas_.ReportUnloadable(id, "\"" + path + "\" " + header.problem);
      return false;
    }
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
      const double left = startBudgetSeconds - startSecondsUsed_;
      char budget[32];
      if (left <= 0) {
        std::snprintf(budget, sizeof budget, "%.2f", startBudgetSeconds);
        atlas_.ReportUnloadable(id, "\"" + path + "\" was not drawn: the pictures before it took " +
                                        budget +
                                        " s, all the time a start may spend on drawing; "
                                        "simplify the art");
      } else {
        bool timedOut = false;
        std::string error;
        const double wait = std::min(rasterBudgetSeconds, left);
        const auto start = std::chrono::steady_clock::now();
        if (!worker_) worker_ = std::make_unique<RasterWorker>();
        loaded = worker_->Rasterise(*e.bytes, width, height, wait, timedOut, error);
        startSecondsUsed_ +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (timedOut) {
          std::snprintf(budget, sizeof budget, "%.2f", wait);
          atlas_.ReportUnloadable(
              id, "\"" + path + "\" took longer than " + budget + " s to draw at " +
                      std::to_string(width) + " x " + std::to_string(height) + " pixels" +
                      (wait < rasterBudgetSeconds ? " (what was left of the start's drawing time)"
                                                  : "") +
                      "; simplify its paths");
        } else if (!loaded) {
          atlas_.ReportUnloadable(id, "\"" + path + "\": " + error);
        }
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
