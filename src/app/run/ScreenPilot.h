#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/Handle.h"
#include "engine/Vec2.h"

namespace engine {
class World;
class SceneObject;
}  // namespace engine

// The autoplay player's part that drives the screens around a run: the menu (through the
// MenuPilot's plan), a video and its confirm box, the continue offer, the pause menu and the
// game-over screen. It looks at a screen for a moment, then presses its button at the
// button's centre, like a player; the press itself goes through the player's fingers (the
// `press` callback: false while no finger is free, and it tries again next frame).
class ScreenPilot {
 public:
  enum class AtOffer { Pay, Video, Decline };
  static bool ParseAtOffer(std::string_view name, AtOffer& out);
  struct Screens {
    AtOffer atOffer = AtOffer::Decline;
    // Closes every video early (and gives up its reward) instead of watching it to the end.
    bool skipVideos = false;
    // At a game over: press Restart (or Main menu with toMenu) while another run is wanted;
    // otherwise stay on the game-over screen.
    bool anotherRun = false;
    bool toMenu = false;
  };
  // Starts a tap at a screen point; false when it could not (no free finger).
  using Press = std::function<bool(engine::Vec2)>;

  Screens& screens() { return screens_; }

  // A screen that takes over from the game (a video, the offer, the pause menu, the game-over
  // screen) had the player's attention this frame: true, and the lanes wait.
  bool HandleScreens(engine::World& world, const Press& press);
  // No run is under way: the menu's next press, if any.
  void PressMenuButtons(engine::World& world, const Press& press);

 private:
  // Presses the button on the active object `name` when it takes presses; true when a press
  // started.
  static bool PressButton(engine::World& world, const char* name, const Press& press);
  // The active object of that name, as World::Find gives it, from what was found when objects
  // were last made: a video's overlay is one object kept for the whole run, so looking for it
  // by name among every object each frame was most of the player's cost.
  struct NamedObject {
    const char* name;
    std::vector<engine::Handle<engine::SceneObject>> found;  // every object of that name
    uint64_t made = ~uint64_t{0};                            // World::objectsMade at the look
    // The answer, and World::activityChanges when it was given: while that has not moved, no
    // object changed its activity or died, so the same answer stands (a pointer still good).
    engine::SceneObject* answer = nullptr;
    uint64_t answeredAt = ~uint64_t{0};
  };
  static engine::SceneObject* FindActive(engine::World& world, NamedObject& n);
  static engine::SceneObject* LookForActive(engine::World& world, NamedObject& n);

  Screens screens_;
  // The real time at which the screen now in view first appeared (or was last pressed), and
  // which one it is.
  double screenSince_ = -1;
  int screenSeen_ = 0;
  bool videoTried_ = false;  // this offer's video was asked for
  NamedObject houseAd_{"HouseAd", {}};
  NamedObject houseAdConfirm_{"HouseAdConfirm", {}};
};
