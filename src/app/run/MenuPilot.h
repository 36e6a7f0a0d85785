#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/Vec2.h"

namespace engine {
class World;
class SceneObject;
}  // namespace engine

// What the autoplay player does in the main menu before it presses Play. It looks at the menu as
// a player does (which panel is in front, the wallet, the entries' prices and bought looks) and
// acts only through presses at a control's centre on the screen, through the same UI input path
// as a finger:
//
//   --free-coins N   open Free coins, press Watch and wait for the video's end, N times (a
//                    skipped or failed video counts as one of the N), then Back;
//   --shop SKIN      once the wallet pays SKIN's price: Skins, the entry, Buy, Back; once it
//                    is bought but not selected: Skins, the entry, Back;
//   then Play.
//
// A press comes at most every kSettleFrames ticks, so each panel has settled before the next
// look; Play again only kStartFrames after Play (a press within its 0.4 s wait restarts it).
// Its `frame` is a tick of 1/60 s of real time (the autoplay player passes that), so the waits
// are the same at any frame rate.
class MenuPilot {
 public:
  struct Plan {
    std::string shop;   // a skin's prefix ("beach"), or empty
    int freeCoins = 0;  // menu videos to watch first
  };
  static constexpr uint64_t kSettleFrames = 20;
  static constexpr uint64_t kStartFrames = 90;
  // A video that has not ended after this many frames (100 s at 60 fps) is given up on.
  static constexpr uint64_t kVideoTimeoutFrames = 6000;

  // The plan of the process's autoplay player, with nothing done yet.
  static void Configure(Plan plan);
  static MenuPilot& Current();

  // The screen point to press this frame, or nothing. Call only while no run is under way.
  std::optional<engine::Vec2> NextPress(engine::World& world, uint64_t frame);

  const Plan& plan() const { return plan_; }

 private:
  enum class Front { Menu, Shop, AdMenu };
  Front InFront(const engine::World& world) const;
  std::optional<engine::Vec2> Press(engine::World& world, const char* name, uint64_t frame);
  std::optional<engine::Vec2> ShopStep(engine::World& world, Front front, uint64_t frame);
  bool VideoOver(uint64_t frame);

  Plan plan_;
  uint64_t lastPress_ = 0;
  bool pressedOnce_ = false;
  bool lastWasStart_ = false;  // Play was the last press: the next waits kStartFrames
  int videosDone_ = 0;
  bool videoPending_ = false;
  uint64_t videoAsked_ = 0;
  bool videoSeen_ = false;  // the pending video was seen on screen or waited for
  int walletBefore_ = 0;
};
