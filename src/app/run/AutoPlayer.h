#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "common/Enums.h"
#include "engine/Handle.h"
#include "engine/Vec2.h"

namespace engine {
class World;
class SceneObject;
}  // namespace engine
class PointerSink;
class ObjectSuperClass;

// A player made of code. It looks at the game the way a player looks at the screen (the
// obstacles on the lanes, their kind, side and height, and the judging zone) and acts only
// through touches: finger indexes, phases and pixel positions that the game's detectors turn
// into taps, holds and swipes. It never calls the judging code.
//
// Timing: a swipe is judged in the frame whose input carries the finger's move, a tap in the
// frame that carries the release. The player aims that frame at the moment the obstacle's
// centre crosses the zone's centre, reading the obstacle's speed from its last two positions,
// then adds its skill's error.
class AutoPlayer {
 public:
  enum class Skill { Perfect, Good, Sloppy, Idle };
  static bool ParseSkill(std::string_view name, Skill& out);

  // What the player does on the screens around a run. It presses their buttons like a player,
  // after a short look at each screen.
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

  AutoPlayer(Skill skill, uint32_t seed);

  Screens& screens() { return screens_; }

  // Call once before each World::Frame(frameDelta): pushes this frame's pointer events.
  void BeforeFrame(engine::World& world, PointerSink& sink, double frameDelta);

  uint64_t gesturesStarted() const { return gestures_; }

 private:
  static constexpr int kFingers = 5;
  static constexpr int kMaxTracked = 96;
  // A player notices a new obstacle within this many frames of its appearance (a quarter of a
  // second at 60 fps, long before it nears the zone); looking at every object every frame would
  // cost more than the rest of the frame.
  static constexpr int kRescanFrames = 15;
  static constexpr float kSwipePixels = 90.0f;

  struct Finger {
    bool busy = false;
    int step = 0;  // frames into its gesture
    InputType gesture = InputType::NONE;
    engine::Vec2 at;
    int holdFrames = 0;
  };
  struct Tracked {
    engine::Handle<engine::SceneObject> object;
    engine::Handle<ObjectSuperClass> obstacle;
    float lastY = 0;
    uint64_t lastFrame = 0;
    float speed = 0;  // world units per second, downward positive
    bool acted = false;
    double error = 0;   // this trip's timing error in seconds, drawn when it is first seen
    uint32_t trip = 0;  // activations seen, so a pooled obstacle's next trip is new
    bool wasActive = false;
    // Above this height no gesture can be due (Decide worked it out for the zone, frame delta
    // and speed below), so a look only keeps the speed and the trip up to date. Moving the zone,
    // a new frame delta or a speed more than 1% off makes the next look decide in full again.
    bool planned = false;
    float quietAbove = 0;
    float planZone = 0;
    float planSpeedLow = 0, planSpeedHigh = 0;
    double planDt = 0;
    // The object as the last whole look found it: while World::activityChanges has not moved
    // since, nothing was destroyed, so this pointer is as good as resolving the handle.
    engine::SceneObject* seen = nullptr;
  };

  void PressMenuButtons(engine::World& world, PointerSink& sink);
  // The screens that take over from the game: a video, the continue offer, the pause menu, the
  // game-over screen. True when one of them had the player's attention this frame.
  bool HandleScreens(engine::World& world, PointerSink& sink);
  // Presses the button on the active object `name` at its centre when it takes presses and no
  // finger is busy; true when a press started.
  bool PressButton(engine::World& world, PointerSink& sink, const char* name);
  void AdvanceFingers(PointerSink& sink);
  void LookAtObstacles(engine::World& world, PointerSink& sink, double frameDelta);
  // One obstacle's look: its speed, and a gesture when it is time. False when it is not active.
  // `obj` is t.object's target (nullptr once it died).
  bool LookAt(Tracked& t, engine::SceneObject* obj, float zoneY, uint64_t frame, double dt,
              PointerSink& sink);
  // The part of a look that aims and acts, for an obstacle with a speed that has not been
  // acted on: a gesture when it is time, else the height above which it need not run again.
  void Decide(Tracked& t, engine::SceneObject& obj, float y, float zoneY, double dt,
              PointerSink& sink);
  void StartGesture(InputType gesture, engine::Vec2 pixels, PointerSink& sink);
  void Rescan(engine::World& world);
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
  // The answer of the last look while nothing changed its activity (most frames: no call).
  static engine::SceneObject* FindActive(engine::World& world, NamedObject& n);
  static engine::SceneObject* LookForActive(engine::World& world, NamedObject& n);
  InputType Wanted(const Tracked& t) const;
  InputType Mistake(InputType wanted);
  double TimingError();

  Skill skill_;
  Screens screens_;
  // The real time at which the screen now in view first appeared (or was last pressed), and
  // which one it is.
  double screenSince_ = -1;
  int screenSeen_ = 0;
  bool videoTried_ = false;  // this offer's video was asked for
  std::mt19937 rng_;
  std::array<Finger, kFingers> fingers_{};
  int busyFingers_ = 0;  // fingers_ with busy set: most frames no finger is down
  std::array<Tracked, kMaxTracked> tracked_{};
  // The slots of tracked_ that hold an obstacle, in slot order (Rescan fills them).
  std::vector<uint8_t> occupied_;
  // Of those, the ones active at the last look, and World::activityChanges then.
  std::vector<uint8_t> activeSlots_;
  uint64_t seenActivity_ = ~uint64_t{0};
  NamedObject houseAd_{"HouseAd", {}};
  NamedObject houseAdConfirm_{"HouseAdConfirm", {}};
  uint64_t gestures_ = 0;
  uint64_t lastMenuPress_ = 0;
  uint64_t frame_ = 0;
  uint64_t lastScan_ = 0;
  uint64_t scannedScene_ = 0;
  size_t scannedObjects_ = 0;
};
