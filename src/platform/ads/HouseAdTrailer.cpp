#include "platform/ads/HouseAdTrailer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/ads/OverlayParts.h"

namespace platform::ads {

using namespace overlay;

namespace {

// ---- the trailer: one 12-second loop, in seconds of video time
//   0.0 - 2.0   the logo pops in over the empty street
//   2.0 - 2.4   the logo fades; six obstacles spawn one a second from 2.0 s, slide down their
//               lanes for 2.5 s and are swept (a 0.25 s pop) on the beat, 4.5 s to 9.5 s, while
//               the cleaner steps to each one's lane
//  10.0 - 12.0  the logo pops in again as the end card
constexpr double kTrailerLoop = 12.0;
constexpr double kBeat = 0.5;  // 120 beats a minute
constexpr double kLogoPop = 0.5;
constexpr double kLogoOutAt = 2.0;
constexpr double kLogoFade = 0.4;
constexpr double kEndCardAt = 10.0;
constexpr double kFirstSpawn = 2.0;
constexpr double kSpawnEvery = 1.0;
constexpr int kSpawns = 6;
constexpr double kTravel = 2.5;
constexpr double kSweep = 0.25;
constexpr double kFadeIn = 0.15;
constexpr double kStep = 0.25;  // the cleaner's move between two lanes
constexpr double kHop = 0.15;   // half the cleaner's hop at a sweep

// Lane of each spawn; one more entry brings the cleaner back to the middle for the end card.
constexpr std::array<int, kSpawns + 1> kLaneOf{1, 0, 2, 1, 2, 0, 1};
constexpr std::array<const char*, 4> kObstacleSprites{"default_trash_0", "default_sofa_0",
                                                      "default_table_0", "default_drunk_0"};
constexpr std::array<const char*, 2> kCleanerSprites{"default_player_idle_0",
                                                     "default_player_idle_1"};

// ---- layout, in canvas pixels of the 1080 x 1920 reference canvas (centre at 0, 0)
constexpr Vec2 kScreenPos{0.0f, 40.0f};  // the video's picture: 960 x 1440
constexpr Vec2 kScreenSize{960.0f, 1440.0f};
// Inside the picture (its centre at 0, 0; it spans y -720 to 720):
constexpr std::array<float, 3> kLaneX{-300.0f, 0.0f, 300.0f};
constexpr float kLaneWidth = 240.0f;
constexpr float kSpawnY = 620.0f;
constexpr float kLineY = -420.0f;
constexpr float kObstacleSize = 200.0f;
constexpr float kCleanerY = -580.0f;
constexpr float kCleanerSize = 260.0f;
constexpr float kHopHeight = 40.0f;
constexpr Vec2 kLogoPos{0.0f, 120.0f};
constexpr Vec2 kLogoSize{860.0f, 545.0f};

constexpr Color kScreenColor = Color::Hex(0x151a33);
constexpr Color kLaneColor = Color::Hex(0x222a4d);
constexpr Color kLineColor = Color::Hex(0x58e0c0);

// 0 to 1 with a soft start and end.
double Smooth(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3.0 - 2.0 * x);
}

double SpawnTime(int n) {
  return kFirstSpawn + kSpawnEvery * n;
}

float LaneX(int spawn) {
  return kLaneX[static_cast<size_t>(kLaneOf[static_cast<size_t>(spawn)])];
}

}  // namespace

void HouseAdTrailer::Build(engine::World& w, engine::SceneObject* root) {
  engine::SceneObject* screen = w.CreateObject("HouseAdScreen", root);
  Place(screen, kScreenPos, kScreenSize);
  Picture(screen, "", kScreenColor);
  for (size_t i = 0; i < kLaneX.size(); ++i) {
    engine::SceneObject* lane = w.CreateObject("HouseAdLane" + std::to_string(i), screen);
    Place(lane, {kLaneX[i], 0.0f}, {kLaneWidth, kScreenSize.y});
    Picture(lane, "", kLaneColor);
  }
  engine::SceneObject* line = w.CreateObject("HouseAdLine", screen);
  Place(line, {0.0f, kLineY}, {kScreenSize.x - 60.0f, 16.0f});
  line_ = Picture(line, "", kLineColor);
  for (size_t i = 0; i < obstacles_.size(); ++i) {
    engine::SceneObject* obj = w.CreateObject("HouseAdObstacle" + std::to_string(i), screen);
    Obstacle& o = obstacles_[i];
    o.object = obj;
    o.rect = Place(obj, {kLaneX[1], kSpawnY}, {kObstacleSize, kObstacleSize});
    engine::Image* image = Picture(obj, kObstacleSprites[i], Color::White());
    image->preserveAspect = true;
    o.image = image;
    obj->SetActive(false);
  }
  engine::SceneObject* cleaner = w.CreateObject("HouseAdCleaner", screen);
  cleanerRect_ = Place(cleaner, {kLaneX[1], kCleanerY}, {kCleanerSize, kCleanerSize});
  engine::Image* cleanerImage = Picture(cleaner, kCleanerSprites[0], Color::White());
  cleanerImage->preserveAspect = true;
  cleanerImage_ = cleanerImage;
  engine::SceneObject* logo = w.CreateObject("HouseAdLogo", screen);
  logoRect_ = Place(logo, kLogoPos, kLogoSize);
  engine::Image* logoImage = Picture(logo, "ui_logo", Color::White());
  logoImage->preserveAspect = true;
  logoImage_ = logoImage;
}

void HouseAdTrailer::Forget() {
  logoRect_.reset();
  logoImage_.reset();
  line_.reset();
  cleanerRect_.reset();
  cleanerImage_.reset();
  obstacles_ = {};
}

void HouseAdTrailer::Animate(double videoT) {
  const double t = std::fmod(videoT, kTrailerLoop);

  // The logo: pops in (60% to full size while fading in), fades out as play starts, and comes
  // back as the end card.
  double logoScale = 1.0, logoAlpha = 1.0;
  if (t < kLogoOutAt || t >= kEndCardAt) {
    const double k = Smooth((t - (t >= kEndCardAt ? kEndCardAt : 0.0)) / kLogoPop);
    logoScale = 0.6 + 0.4 * k;
    logoAlpha = k;
  } else {
    const double k = Smooth((t - kLogoOutAt) / kLogoFade);
    logoScale = 1.0 - 0.3 * k;
    logoAlpha = 1.0 - k;
  }
  if (engine::RectTransform* rect = logoRect_.get())
    rect->sizeDelta = kLogoSize * static_cast<float>(logoScale);
  if (engine::Image* image = logoImage_.get()) image->color.a = static_cast<float>(logoAlpha);

  // The cleaning line flashes on every beat.
  if (engine::Image* line = line_.get()) {
    const double fade = 1.0 - std::fmod(t, kBeat) / kBeat;
    line->color.a = static_cast<float>(0.35 + 0.65 * fade * fade);
  }

  // Obstacles: spawn n appears at SpawnTime(n), reaches the line kTravel later on a beat, and
  // is swept (grows by half and fades) over kSweep. Slot n % 4 draws it.
  for (size_t k = 0; k < obstacles_.size(); ++k) {
    Obstacle& o = obstacles_[k];
    int spawn = -1;
    for (int n = static_cast<int>(k); n < kSpawns; n += static_cast<int>(obstacles_.size()))
      if (SpawnTime(n) <= t) spawn = n;
    const double age = spawn < 0 ? -1.0 : t - SpawnTime(spawn);
    const bool visible = spawn >= 0 && age < kTravel + kSweep;
    engine::SceneObject* obj = o.object.get();
    if (!obj) continue;
    if (obj->activeSelf() != visible) obj->SetActive(visible);
    engine::RectTransform* rect = o.rect.get();
    engine::Image* image = o.image.get();
    if (!visible || !rect || !image) continue;
    const double travelled = std::min(age / kTravel, 1.0);
    const double swept = std::clamp((age - kTravel) / kSweep, 0.0, 1.0);
    rect->anchoredPosition = {LaneX(spawn),
                              kSpawnY + (kLineY - kSpawnY) * static_cast<float>(travelled)};
    const float size = kObstacleSize * static_cast<float>(1.0 + 0.5 * swept);
    rect->sizeDelta = {size, size};
    const char* sprite = kObstacleSprites[static_cast<size_t>(spawn) % kObstacleSprites.size()];
    if (image->sprite != sprite) image->sprite.assign(sprite);
    image->color.a = static_cast<float>(std::min(age / kFadeIn, 1.0) * (1.0 - swept));
  }

  // The cleaner: idles on the beat, steps to the lane of the next obstacle (a kStep move that
  // ends half a second before it arrives) and hops as it sweeps.
  if (engine::RectTransform* rect = cleanerRect_.get()) {
    int next = 0;
    while (next < kSpawns && SpawnTime(next) + kTravel + kSweep <= t) ++next;
    const double arrive = SpawnTime(next) + kTravel;
    const float from = next == 0 ? kLaneX[1] : LaneX(next - 1);
    const float to = LaneX(next);
    const double step = Smooth((t - (arrive - 0.5 - kStep)) / kStep);
    double hop = 0.0;
    for (int n = std::max(0, next - 1); n <= next && n < kSpawns; ++n) {
      const double d = std::abs(t - (SpawnTime(n) + kTravel));
      if (d < kHop) hop = std::max(hop, 1.0 - d / kHop);
    }
    rect->anchoredPosition = {from + (to - from) * static_cast<float>(step),
                              kCleanerY + kHopHeight * static_cast<float>(hop)};
  }
  if (engine::Image* image = cleanerImage_.get()) {
    const char* sprite = kCleanerSprites[static_cast<size_t>(t / kBeat) % kCleanerSprites.size()];
    if (image->sprite != sprite) image->sprite.assign(sprite);
  }
}

}  // namespace platform::ads
