#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/run/Replay.h"
#include "engine/Vec2.h"
#include "engine/World.h"
#include "game/music/SoundPort.h"

namespace engine {
class UiInputRouter;
}

// Plays a Replay back into a session made from it (GameSession with the replay): before each
// frame it hands the router the frame's events, then runs World::Frame with the frame's delta,
// and in that frame's pump it delivers the frame's music callbacks to the postings they belong
// to. It stands in the SoundPort for the game; posts also go on to `inner` (the window's sound
// engine, so that the music is heard) when there is one, without their callbacks.
//
// A replay that does not fit the game that plays it (a callback for a posting the game never
// made) stops with diverged() set and one line in divergence().
//
// It is also the router's tap: only the replay's own events pass, so a window that plays a
// replay back ignores the live mouse and keys (closing the window still works).
class ReplayPlayer final : public SoundPort, public engine::FramePump, public engine::RouterTap {
 public:
  ReplayPlayer(const Replay& replay, engine::World& world, engine::UiInputRouter& router,
               SoundPort* inner);
  ~ReplayPlayer() override;
  ReplayPlayer(const ReplayPlayer&) = delete;
  ReplayPlayer& operator=(const ReplayPlayer&) = delete;

  // Reads and decodes a replay file: "" or one line that names the file and what is wrong.
  static std::string Load(const std::string& path, Replay& out);
  // Why this build cannot play `replay` back to the same score ("" when it can): another
  // simulation version.
  static std::string Unplayable(const Replay& replay);

  // Hands the router the next frame's events; returns that frame's delta for World::Frame,
  // whose pump then delivers its callbacks. False when no frame is left (or it diverged).
  bool BeforeFrame(double& delta);
  // The window's pace: `realDelta` more seconds have passed on its clock; how many of the next
  // frames are due now, so that the frames' own deltas add up to the time passed (a recording
  // made at 144 frames a second plays two or three frames in some 60 Hz window frames and one in
  // others; one made at 30 plays in every other). At most `maxFrames`: a machine that cannot
  // keep up plays slower, and what it owes beyond kMaxBehind seconds is forgiven, so it never
  // races to catch up.
  size_t FramesDue(double realDelta, size_t maxFrames);
  static constexpr double kMaxBehind = 0.25;
  // The screen size the replay had at this point: a window puts it back before each frame, as
  // its own layout sets the camera's to the window's.
  engine::Vec2 screen() const { return screen_; }
  size_t frame() const { return next_; }
  bool done() const { return next_ >= replay_.frames.size(); }
  bool diverged() const { return !divergence_.empty(); }
  const std::string& divergence() const { return divergence_; }

  // SoundPort
  platform::sound::PlayingId PostEvent(std::string_view eventName,
                                       engine::SceneObject& on) override;
  platform::sound::PlayingId PostEvent(std::string_view eventName, engine::SceneObject& on,
                                       uint32_t mask, platform::sound::SoundCallback callback,
                                       platform::sound::Cookie cookie) override;
  void SetGameParameter(std::string_view parameter, float value, engine::SceneObject& on) override;
  void SetSwitch(std::string_view group, std::string_view state, engine::SceneObject& on) override;
  int64_t ReleaseSample() const override { return lastSample_; }

  // engine::FramePump: the current frame's callbacks.
  void Pump(double realDelta) override;
  // engine::RouterTap: the replay's events only.
  bool Pass(const engine::RouterEvent& /*event*/) override { return feeding_; }

 private:
  struct Posting {
    platform::sound::SoundCallback callback;
    platform::sound::Cookie cookie;
    engine::ObjectHandle owner;
    platform::sound::PlayingId id = 0;
  };

  const Replay& replay_;
  engine::World& world_;
  engine::UiInputRouter& router_;
  SoundPort* inner_;
  SoundPort* replaced_;
  std::vector<Posting> postings_;
  platform::sound::PlayingId nextId_ = 1;
  size_t next_ = 0;     // the next frame to play
  size_t pumping_ = 0;  // the frame whose callbacks the pump delivers, + 1 (0: none)
  int64_t lastSample_ = 0;
  double clock_ = 0;   // FramesDue: the window's time
  double played_ = 0;  // FramesDue: the frames' deltas handed out so far
  size_t paced_ = 0;   // FramesDue: the frames handed out so far
  engine::Vec2 screen_;
  std::string divergence_;
  bool feeding_ = false;
};
