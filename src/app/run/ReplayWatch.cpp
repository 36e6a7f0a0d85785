#include "app/run/ReplayWatch.h"

#include "app/run/ReplayPlayer.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/SortingLayers.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiInputRouter.h"
#include "game/screens/LeaderboardPanel.h"
#include "scenes/UiParts.h"

namespace {
constexpr engine::LogTopic kLog{"watch"};
// Above everything the game draws, the house videos included.
constexpr std::string_view kBandLayer = "Watching";
constexpr int kBandLayerOrder = 200;

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}
}  // namespace

ReplayWatch::ReplayWatch() {
  LeaderboardPanel::watchHook = [this](std::string_view bytes, std::string_view who) {
    return Offer(bytes, who);
  };
}

ReplayWatch::~ReplayWatch() {
  End();
  LeaderboardPanel::watchHook = nullptr;
}

std::string ReplayWatch::Offer(std::string_view bytes, std::string_view who) {
  // A replay that shows the Leaderboard screen being used must not start a watch of its own.
  if (watching()) return "a run is being watched already";
  auto replay = std::make_unique<Replay>();
  if (std::string why = Replay::Decode(bytes, *replay); !why.empty()) return why;
  if (std::string why = ReplayPlayer::Unplayable(*replay); !why.empty())
    return "this build cannot play it: " + why;
  if (replay->frames.empty()) return "the replay holds no frames";
  replay_ = std::move(replay);
  who_ = who;
  asked_ = true;
  kLog.Info("watching " + who_ + " (" + std::to_string(replay_->frames.size()) + " frames)");
  return {};
}

void ReplayWatch::Begin(engine::World& world, engine::UiInputRouter& router, SoundPort* sound) {
  asked_ = false;
  leave_ = bandDown_ = false;
  player_ = std::make_unique<ReplayPlayer>(*replay_, world, router, sound);
  // The player made itself the router's tap; this one stands in front of it.
  router_ = &router;
  router.SetTap(this);
  BuildBand(world);
}

void ReplayWatch::BuildBand(engine::World& world) {
  engine::SortingLayers::Register(kBandLayer, kBandLayerOrder);
  engine::SceneObject* band = world.CreateObject("WatchBand");
  auto* canvas = band->AddComponent<engine::Canvas>();
  canvas->sortingLayer = std::string(kBandLayer);
  band->AddComponent<engine::RectTransform>();
  world.Persist(band);  // it stays over the menu and the game alike
  // A strip across the whole bottom edge (the score and the life bar are at the top); nothing
  // on it is a control, so the replay's own presses find the game's buttons under it exactly
  // as they did when it was recorded.
  engine::SceneObject* strip = world.CreateObject("WatchBandStrip", band);
  auto* stripRect = strip->AddComponent<engine::RectTransform>();
  stripRect->anchorMin = {0.0f, 0.0f};
  stripRect->anchorMax = {1.0f, 0.0f};
  stripRect->anchoredPosition = {0.0f, kBandHeight / 2};
  stripRect->sizeDelta = {0.0f, kBandHeight};
  strip->AddComponent<engine::Image>("", scenes::ui::kDim);
  scenes::ui::Label(world, strip, "WatchBandText",
                    "WATCHING " + Upper(who_) + "  -  ESC OR TAP HERE: BACK", {0.0f, 0.0f},
                    {1000.0f, kBandHeight}, 40, scenes::ui::kGold);
}

bool ReplayWatch::BeforeFrame(double& delta) {
  if (!player_ || leave_) return false;
  if (player_->BeforeFrame(delta)) return true;
  if (player_->diverged()) kLog.Error("the watched run stopped: " + player_->divergence());
  return false;
}

size_t ReplayWatch::FramesDue(double realDelta, size_t maxFrames) {
  return player_ && !leave_ ? player_->FramesDue(realDelta, maxFrames) : 0;
}

bool ReplayWatch::over() const {
  return !player_ || leave_ || player_->done() || player_->diverged();
}

void ReplayWatch::End() {
  if (router_) router_->SetTap(nullptr);
  router_ = nullptr;
  player_.reset();
}

bool ReplayWatch::Pass(const engine::RouterEvent& event) {
  using Type = engine::RouterEvent::Type;
  if (player_ && player_->Pass(event)) return true;  // the replay's own
  switch (event.type) {
    case Type::Key:
      if (event.key == engine::Key::Escape) leave_ = true;
      break;
    case Type::KeyName:
      if (event.text == "AC Back") leave_ = true;
      break;
    case Type::Down:
    case Type::Up: {
      // The band's top edge in screen pixels (y up, from the bottom): the canvas is 1920
      // reference pixels tall on every screen.
      const float height = engine::Camera::screenSize().y;
      const bool onBand = event.pixels.y <= height * kBandHeight / 1920.0f;
      if (event.type == Type::Down)
        bandDown_ = onBand;
      else if (bandDown_ && onBand)
        leave_ = true;
      break;
    }
    default:
      break;
  }
  return false;
}

bool ReplayWatch::OpenLeaderboard(engine::World& world) {
  engine::SceneObject* canvas = world.Find("Leaderboard");
  LeaderboardPanel* panel = canvas ? canvas->GetComponent<LeaderboardPanel>() : nullptr;
  if (!panel) return false;
  panel->Open();
  return true;
}
