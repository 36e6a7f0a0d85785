/*
 * Moves the ground tiles through physics. Start-up collects the bodies and gives all the sprites
 * one skin, each frame works out a single downward velocity for the whole set, and a trigger exit
 * lifts a tile back above the others. The velocity goes to the bodies only when it or the tile
 * count has changed, so writtenTo_ at 0 is what forces a fresh write.
 */
#include "game/obstacles/ScrollBackground.h"

#include <bit>
#include <cstdint>
#include <string>

#include "common/ProcessState.h"
#include "common/Tags.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/World.h"
#include "game/state/ItemFlagsHelper.h"
#include "game/state/RunState.h"
#include "game/state/RunTiming.h"

namespace {
constexpr engine::LogTopic kLog{"obstacles"};
}  // namespace

engine::Handle<ScrollBackground> ScrollBackground::current;

static_assert(ScrollBackground::kIntroDelay == RunTiming::kIntroDelay,
              "the ground stands still for exactly the game's intro");

namespace {
[[maybe_unused]] const int kReset =
    ProcessState::Register([] { ScrollBackground::current.reset(); });
}  // namespace

void ScrollBackground::Created() {
  current = this;
}

void ScrollBackground::Started() {
  std::vector<engine::Body*> bodies;
  object().GetComponentsInChildren<engine::Body>(bodies);
  backgrounds.assign(bodies.begin(), bodies.end());
  // Zero makes the next EveryFrame write to the new list even if the velocity equals the last one
  // written.
  writtenTo_ = 0;

  if (_groundSkins.empty()) {
    kLog.Error(
        "ScrollBackground's _groundSkins is empty; give it one ground sprite per "
        "shop skin. The tiles keep their own sprites");
    return;
  }
  const int index = ItemFlagsHelper::ToIndex(RunState::GetSelectedItem());
  size_t chosen = 0;
  // With three sprites, index 2 takes the last one, while 3 or -1 falls back to the first.
  if (index >= 0 && static_cast<size_t>(index) < _groundSkins.size()) {
    chosen = static_cast<size_t>(index);
  } else {
    kLog.Warning("ScrollBackground has no ground sprite for shop item index " +
                 std::to_string(index) + " (" + std::to_string(_groundSkins.size()) +
                 " in _groundSkins); using the first. Add a sprite for every shop skin");
  }
  std::vector<engine::SpriteRenderer*> sprites;
  object().GetComponentsInChildren<engine::SpriteRenderer>(sprites);
  for (engine::SpriteRenderer* s : sprites) s->sprite = _groundSkins[chosen];
}

void ScrollBackground::EveryFrame() {
  const bool still = world().time().timeSinceSceneLoad < static_cast<double>(kIntroDelay);
  const engine::Vec2 velocity = still ? engine::Vec2{0.0f, 0.0f} : engine::Vec2{0.0f, -speed};
  // Bits, not ==: -0 and NaN are velocities too.
  if (writtenTo_ != 0 && writtenTo_ == backgrounds.size() &&
      std::bit_cast<uint64_t>(velocity) == std::bit_cast<uint64_t>(written_))
    return;
  written_ = velocity;
  writtenTo_ = backgrounds.size();
  // A tile destroyed since start-up yields null here and is passed over, though it still counts in
  // backgrounds.size().
  for (const auto& h : backgrounds)
    if (engine::Body* b = h.get()) b->SetVelocity(velocity);
}

void ScrollBackground::TriggerExit(engine::BoxTrigger& other) {
  engine::SceneObject& tile = other.object();
  if (!tile.CompareTag(tags::kBackground)) return;
  const engine::Vec2 p = tile.position();
  // Adding the distance, instead of setting a fixed height, keeps any overshoot and so the spacing
  // between tiles: one leaving at y = -9 goes to 7.614.
  tile.SetPosition({p.x, p.y + kWrapDistance});
}
