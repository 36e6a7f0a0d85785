// Art files as anyone can swap them: a path of 20,000 points (one frame of 25 s), a picture
// that would take longer than a frame can wait, a manifest entry that is a symlink to
// /dev/zero (read until memory ran out), a manifest nested a hundred thousand deep.
#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>

#include "DesktopFixture.h"
#include "app/desktop/SpriteAtlas.h"
#include "app/desktop/TextureCache.h"

namespace {

using desktop::SpriteAtlas;
using desktop::TextureCache;

// One path through `points` random corners of a 256 x 256 box: every edge crosses much of the
// picture, the rasteriser's worst case.
std::string RandomPathSvg(int points) {
  std::mt19937 random(7);
  std::string d = "M0 0";
  for (int i = 0; i < points; ++i)
    d += " L" + std::to_string(random() % 256) + " " + std::to_string(random() % 256);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 256 256\"><path d=\"" + d +
         " Z\" fill=\"#336699\"/></svg>";
}

class HostileArtTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    textures.reset();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    DesktopFixture::TearDown();
  }
  void Load(const std::string& manifest) {
    ASSERT_TRUE(atlas.LoadText(manifest, dir(), "manifest.json"));
    textures = std::make_unique<TextureCache>(atlas);
    textures->Open(renderer, nullptr);
  }
  // Get() for `id` at 200 x 200, with how long it took.
  TextureCache::Sprite Draw(const char* id, double& seconds) {
    const auto start = std::chrono::steady_clock::now();
    const TextureCache::Sprite s = textures->Get(id, 200, 200);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return s;
  }

  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  SpriteAtlas atlas;
  std::unique_ptr<TextureCache> textures;
};

TEST_F(HostileArtTest, ArtBeyondTheLimitsDrawsItsPlaceholderWithOneLine) {
  Write("good.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" "
        "height=\"10\" fill=\"#ff0000\"/></svg>");
  Write("detailed.svg", RandomPathSvg(20000));
  std::filesystem::create_symlink("/dev/zero", dir() / "zero.svg");
  Write("huge.svg", "<svg>" + std::string(TextureCache::kMaxArtBytes, ' ') + "</svg>");
  Load(R"({"good": "good.svg", "detailed": "detailed.svg", "zero": "zero.svg",
           "huge": "huge.svg"})");

  double seconds = 0;
  EXPECT_FALSE(Draw("good", seconds).placeholder);
  struct Case {
    const char* id;
    const char* says;
  };
  for (const Case c :
       {Case{"detailed", "numbers, more than 20000; simplify its paths"},
        Case{"zero", "is not a regular file"}, Case{"huge", "is larger than 262144 bytes"}}) {
    SCOPED_TRACE(c.id);
    const TextureCache::Sprite s = Draw(c.id, seconds);
    EXPECT_TRUE(s.placeholder);
    EXPECT_NE(s.texture, nullptr);
    EXPECT_EQ(LogCount(c.says), 1);
    // Refused before the rasteriser saw it: no frame waits for it (generous for sanitizers).
    EXPECT_LT(seconds, 0.5);
    textures->Get(c.id, 100, 100);  // another size: still the placeholder, no second line
    EXPECT_EQ(LogCount(c.says), 1);
  }
}

// A PNG's first 24 bytes: the signature and an IHDR chunk claiming `width` x `height` (the
// pixels that would follow are never read).
std::string PngHeader(uint32_t width, uint32_t height) {
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
  return b + std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');
}

// A picture file is decoded only once its header gives a size in bounds: the decoder
// allocates what the header claims (a 31 KB PNG cost 1.25 GB, a 194 KB one crashed the game).
TEST_F(HostileArtTest, APictureWhoseHeaderClaimsTooManyPixelsIsRefusedUndecoded) {
  SDL_Surface* dot = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(dot, nullptr, SDL_MapRGBA(dot->format, 0, 200, 0, 255));
  ASSERT_EQ(IMG_SavePNG(dot, (dir() / "dot.png").c_str()), 0);
  SDL_FreeSurface(dot);
  Write("wide.png", PngHeader(20000, 20000) + std::string(1000, '\0'));
  Write("tall.png", PngHeader(1, 5000));
  Write("moving.gif", "GIF89a" + std::string(100, '\x7f'));
  Load(R"({"dot": "dot.png", "wide": "wide.png", "tall": "tall.png", "moving": "moving.gif"})");
  double seconds = 0;
  EXPECT_FALSE(Draw("dot", seconds).placeholder) << "a small PNG still draws";
  struct Case {
    const char* id;
    const char* says;
  };
  for (const Case c : {Case{"wide", "claims 20000 x 20000 pixels in its PNG header"},
                       Case{"tall", "claims 1 x 5000 pixels in its PNG header"},
                       Case{"moving", "is not a PNG, JPEG, BMP or SVG picture"}}) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(Draw(c.id, seconds).placeholder);
    EXPECT_EQ(LogCount(c.says), 1);
    EXPECT_EQ(LogCount(std::string(c.id) + "."), 1) << "the line names the file";
    EXPECT_LT(seconds, 0.5);
  }
}

// The threads and processes of this test program, by name: what is still working.
int Workers() {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++n;  // the thread itself
    std::ifstream children(task.path() / "children");
    for (std::string pid; children >> pid;) ++n;
  }
  return n;
}

// A picture below the caps can still be too slow: the frame waits for it no longer than the
// budget, then draws the placeholder for good.
TEST_F(HostileArtTest, APictureThatTakesLongerThanTheBudgetIsGivenUp) {
  Write("slow.svg", RandomPathSvg(9000));  // 18,000 numbers; seconds to rasterise at 400 px
  Load(R"({"slow": "slow.svg"})");
  textures->rasterBudgetSeconds = 0.05;
  const auto start = std::chrono::steady_clock::now();
  const TextureCache::Sprite s = textures->Get("slow", 400, 400);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(s.placeholder);
  EXPECT_LT(seconds, 1.0);
  EXPECT_EQ(LogCount("took longer than 0.05 s to draw at 400 x 400 pixels"), 1);
  EXPECT_TRUE(textures->Get("slow", 400, 400).placeholder);
}

// Given up on, the rasteriser stops: no thread or process goes on working on the picture (one
// of 179 bytes grew the game by 4 GB in a worker that was merely abandoned), and the next
// picture is drawn by a fresh one.
TEST_F(HostileArtTest, ARasteriserGivenUpOnStopsAndTheNextPictureStillDraws) {
  Write("slow.svg", RandomPathSvg(9000));
  Write("good.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" "
        "height=\"10\" fill=\"#00ff00\"/></svg>");
  Load(R"({"slow": "slow.svg", "good": "good.svg"})");
  const int before = Workers();
  textures->rasterBudgetSeconds = 0.05;
  EXPECT_TRUE(textures->Get("slow", 400, 400).placeholder);
  EXPECT_EQ(Workers(), before) << "something still rasterises the picture given up on";
  textures->rasterBudgetSeconds = 5.0;
  EXPECT_FALSE(textures->Get("good", 50, 50).placeholder);
}

// Each picture within its own budget, a hundred of them can still make a first frame of many
// seconds: all of a start's pictures share one budget, and once it is spent the ones not yet
// drawn are placeholders, one line each. A change of size is a new start.
TEST_F(HostileArtTest, ThePicturesOfOneStartShareOneBudget) {
  std::string manifest = "{";
  for (int i = 0; i < 3; ++i) {
    const std::string name = "art" + std::to_string(i);
    Write(name + ".svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><circle cx=\"5\" "
          "cy=\"5\" r=\"4\" fill=\"#0000ff\"/></svg>");
    manifest += (i ? ", \"" : "\"") + name + "\": \"" + name + ".svg\"";
  }
  Load(manifest + "}");
  textures->rasterBudgetSeconds = 30;  // a loaded machine must not time out the good pictures
  textures->SetViewHeight(100);
  EXPECT_FALSE(textures->Get("art0", 64, 64).placeholder);
  EXPECT_GT(textures->startSecondsUsed(), 0.0);
  textures->startBudgetSeconds = textures->startSecondsUsed();  // spent now
  EXPECT_TRUE(textures->Get("art1", 64, 64).placeholder);
  EXPECT_TRUE(textures->Get("art1", 32, 32).placeholder);
  EXPECT_EQ(LogCount("all the time a start may spend on drawing"), 1);
  EXPECT_EQ(LogCount("art1.svg"), 1);

  textures->SetViewHeight(400);  // a resized window: every picture is made again
  EXPECT_EQ(textures->startSecondsUsed(), 0.0);
  // The budget left as it was would give art2 only the milliseconds art0 took, which a loaded
  // machine can overrun; the reset itself is what the line above checks.
  textures->startBudgetSeconds = 30;
  EXPECT_FALSE(textures->Get("art2", 64, 64).placeholder);
  EXPECT_FALSE(textures->Get("art0", 64, 64).placeholder);
}

TEST_F(HostileArtTest, AManifestThatIsADeviceOrNestsTooDeepIsOneWarning) {
  std::filesystem::create_symlink("/dev/zero", dir() / "manifest.json");
  SpriteAtlas zero;
  EXPECT_FALSE(zero.Load(dir() / "manifest.json"));
  EXPECT_EQ(LogCount("is not a regular file"), 1);

  SpriteAtlas deep;
  const std::string nested = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(deep.LoadText("{\"a\": " + nested + "}", dir(), "deep.json"));
  EXPECT_EQ(LogCount("deeper than 64 levels"), 1);
}

}  // namespace
