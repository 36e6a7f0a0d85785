// Art files as anyone can swap them: a path of 20,000 points (one frame of 25 s), a picture
// that would take longer than a frame can wait, a manifest entry that is a symlink to
// /dev/zero (read until memory ran out), a manifest nested a hundred thousand deep.
#include <SDL.h>

#include <chrono>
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
