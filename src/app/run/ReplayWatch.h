#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/run/Replay.h"
#include "engine/ui/RouterEvent.h"

class ReplayPlayer;
class SoundPort;
namespace engine {
class World;
class UiInputRouter;
}  // namespace engine

// Watching a run from the Leaderboard screen, for a front end that plays the live game.
//
// While it lives it is the Leaderboard screen's watch hook: Offer checks the replay it is handed
// (it decodes, and this build plays its simulation) and keeps it, or says in one line why not.
// The front end looks at asked() after each frame and swaps the live game for the replay:
//
//   tear the live session down (its progress is flushed as it goes), ReplayCheck::ResetProcess,
//   GameSession(options, &watch.replay()), a router on its world, watch.Begin(world, router,
//   sound), session.Start(); then frames while watch.BeforeFrame(delta); then watch.End(), tear the
//   replay session down, ResetProcess, and the live session again, its Leaderboard screen open
//   (OpenLeaderboard).
//
// The replay's session lives in memory only (GameSession with a replay touches no file), so
// nothing a watched run does reaches the player's progress, best runs or preferences.
//
// While watching, the live pointer and keys are held back (the replay's own events only reach
// the game) but for the way out: Escape, the back key ("AC Back"), or a tap on the band across
// the bottom of the screen that says whose run it is and how to leave.
class ReplayWatch final : public engine::RouterTap {
 public:
  // The band's height in canvas pixels of the 1920-pixel-tall reference screen.
  static constexpr float kBandHeight = 110.0f;

  ReplayWatch();
  ~ReplayWatch() override;
  ReplayWatch(const ReplayWatch&) = delete;
  ReplayWatch& operator=(const ReplayWatch&) = delete;

  // The watch hook: "" once `bytes` are kept for watching, else why they cannot be watched.
  std::string Offer(std::string_view bytes, std::string_view who);
  // A replay was offered and not yet begun.
  bool asked() const { return asked_; }
  // The replay offered (valid from Offer to the next Offer).
  const Replay& replay() const { return *replay_; }
  bool watching() const { return player_ != nullptr; }

  // Plays replay() into `world` (a session made from it, just started): see ReplayPlayer.
  // `sound`: where the music is heard too (the window), or nullptr.
  void Begin(engine::World& world, engine::UiInputRouter& router, SoundPort* sound);
  // The next frame's delta; false once the watching is over: the replay ended, diverged (one
  // line in the log) or the player asked to leave.
  bool BeforeFrame(double& delta);
  bool leaveAsked() const { return leave_; }
  // The window's pace (ReplayPlayer::FramesDue); over() once BeforeFrame has nothing to play.
  size_t FramesDue(double realDelta, size_t maxFrames);
  bool over() const;
  // Stops playing; the session may go after this.
  void End();

  // Opens the Leaderboard screen of the menu now loaded in `world` (the live game, back from
  // watching). False when the menu has none.
  static bool OpenLeaderboard(engine::World& world);

  // engine::RouterTap: the replay's events pass; of the live ones, the way out is noted.
  bool Pass(const engine::RouterEvent& event) override;

 private:
  void BuildBand(engine::World& world);

  std::unique_ptr<Replay> replay_;
  std::string who_;
  std::unique_ptr<ReplayPlayer> player_;
  engine::UiInputRouter* router_ = nullptr;
  bool asked_ = false;
  bool leave_ = false;
  bool bandDown_ = false;  // a live press went down on the band
};
