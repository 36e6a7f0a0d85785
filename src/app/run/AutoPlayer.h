#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "app/run/ScreenPilot.h"
#include "common/Enums.h"
#include "engine/Handle.h"
#include "engine/Vec2.h"

namespace engine {
class World;
class SceneObject;
class Body;
}  // namespace engine
class PointerSink;
class ObjectSuperClass;

// A player made of code. It looks at the game the way a player looks at the screen (the
// obstacles on the lanes, their kind, side, height and speed, and the judging zone) and acts
// only through touches: finger indexes and pixel positions, each event at its own instant on
// the input clock, that the game's detectors turn into taps, holds and swipes. It never calls
// the judging code. The screens around a run (menu, offer, pause, game over) are the
// ScreenPilot's; this class plays the lanes and lends it its fingers.
//
// Timing: it works out the instant an obstacle's centre crosses the zone's centre (from where
// the last physics step left it and its speed), adds its skill's error, and schedules the
// gesture's deciding event at that exact instant: a tap's lift, a swipe's stroke past the
// swipe distance. Each event goes out in the frame whose interval holds its time, stamped with
// that time, so `perfect` is perfectly timed at any frame rate.
class AutoPlayer {
 public:
  enum class Skill { Perfect, Good, Sloppy, Idle };
  static bool ParseSkill(std::string_view name, Skill& out);

  using AtOffer = ScreenPilot::AtOffer;
  using Screens = ScreenPilot::Screens;
  static bool ParseAtOffer(std::string_view name, AtOffer& out) {
    return ScreenPilot::ParseAtOffer(name, out);
  }

  AutoPlayer(Skill skill, uint32_t seed);

  Screens& screens() { return pilot_.screens(); }
  // Every trip's timing error is this (seconds, positive late) instead of the skill's draw:
  // a player with a fixed human-like lag.
  void SetFixedTimingError(double seconds) { fixedError_ = seconds; }

  // Call once before each World::Frame(frameDelta): pushes the pointer events whose instants
  // fall in that frame, (realTime, realTime + frameDelta].
  void BeforeFrame(engine::World& world, PointerSink& sink, double frameDelta);

  uint64_t gesturesStarted() const { return gestures_; }

 private:
  static constexpr int kFingers = 5;
  static constexpr int kMaxTracked = 96;
  static constexpr int kStepsPerFinger = 3;
  // A player notices a new obstacle within this many frames of its appearance; looking at every
  // object every frame would cost more than the rest of the frame.
  static constexpr int kRescanFrames = 15;
  static constexpr float kSwipePixels = 90.0f;
  // Seconds before a gesture is due within which an obstacle is looked at closely every frame.
  static constexpr double kDueMargin = 0.05;

  enum class Step : uint8_t { Down, Move, Up };
  struct Finger {
    int steps = 0;  // scheduled events left, in order from `next`
    int next = 0;
    std::array<Step, kStepsPerFinger> kind{};
    std::array<engine::Vec2, kStepsPerFinger> at{};
    std::array<double, kStepsPerFinger> time{};
    bool busy() const { return next < steps; }
  };
  struct Tracked {
    engine::Handle<engine::SceneObject> object;
    engine::Handle<ObjectSuperClass> obstacle;
    engine::Handle<engine::Body> body;
    float lastY = 0;
    bool acted = false;
    double error = 0;  // this trip's timing error in seconds, drawn when it is first seen
    bool wasActive = false;
    // The object as the last whole look found it: while World::activityChanges has not moved
    // since, nothing was destroyed, so this pointer is as good as resolving the handle.
    engine::SceneObject* seen = nullptr;
    // "Not yet", as the last full look worked it out: the instant the finger is due (input
    // clock) and the speed, time scale and zone height it was found at.
    bool dueKnown = false;
    double due = 0;
    float dueSpeed = 0, dueScale = 0, dueZone = 0;
  };

  // Sends every scheduled event due before `until`, in time order across fingers.
  void SendDue(PointerSink& sink, double until);
  // A tap pressed now and lifted next frame (the screens' presses); false with no free finger.
  bool PressNow(engine::Vec2 pixels);
  // Schedules `gesture` at `pixels` whose deciding event comes at `at` (input clock).
  void StartGesture(InputType gesture, engine::Vec2 pixels, double at);
  void LookAtObstacles(engine::World& world);
  // One obstacle's look: a gesture when it is time. False when it is not active.
  bool LookAt(engine::World& world, Tracked& t, engine::SceneObject* obj, float zoneY);
  void Rescan(engine::World& world);
  InputType Wanted(const Tracked& t) const;
  InputType Mistake(InputType wanted);
  double TimingError();

  Skill skill_;
  ScreenPilot pilot_;
  std::optional<double> fixedError_;
  std::mt19937 rng_;
  std::array<Finger, kFingers> fingers_{};
  int busyFingers_ = 0;
  // The frame being prepared: (now_, until_] on the input clock.
  double now_ = 0, until_ = 0, frameDelta_ = 0;
  std::array<Tracked, kMaxTracked> tracked_{};
  // The slots of tracked_ that hold an obstacle, in slot order (Rescan fills them).
  std::vector<uint8_t> occupied_;
  // Of those, the ones active at the last look, and World::activityChanges then.
  std::vector<uint8_t> activeSlots_;
  uint64_t seenActivity_ = ~uint64_t{0};
  uint64_t gestures_ = 0;
  uint64_t frame_ = 0;
  uint64_t lastScan_ = 0;
  uint64_t scannedScene_ = 0;
  size_t scannedObjects_ = 0;
};
