#pragma once

#include <chrono>
#include <memory>

#include "app/run/AppOptions.h"
#include "app/run/RunSummary.h"

class GameSession;
class AutoPlayer;
class ReplayRecorder;
class ReplayPlayer;
class ReplayWatch;
struct Replay;
class RunObserver;
class PointerSink;
namespace engine {
class UiInputRouter;
}

// The game with no window and no sound device, on a virtual clock at a fixed frame rate, as
// fast as the CPU allows. The autoplay player drives it through the real input path, the
// continue offer and the game-over screen included; after a game over it presses Restart until
// --runs runs have ended. The process ends then, when --minutes of game time have passed, or
// when the game quits.
//
// Every run is recorded (ReplayRecorder): --record writes the replay at the end, and each new
// best score keeps its run's replay beside the progress. With --replay the runner plays a
// replay back instead, frame by frame, to its last frame: the summary and the trace are those
// of the recording (but for the wall-clock figures), or the ending is "diverged" when the
// replay does not fit this game.
//
// The Leaderboard screen's Watch swaps the live game for the watched replay (ReplayWatch) and,
// once it is over or left (Escape through the router), back to a live game made afresh from the
// progress on disk, its Leaderboard screen open. The live recording then starts anew, and the
// summary's frame and second counts are those of the last live game.
class HeadlessRunner {
 public:
  // Without --minutes a run is bounded by this much game time.
  static constexpr double kDefaultMinutes = 30.0;

  explicit HeadlessRunner(AppOptions options);
  ~HeadlessRunner();

  // The whole run: Begin, frames until it ends, Finish.
  RunSummary Run();

  // Step by step (benchmarks): sets the game up and shows the menu. Without a usable data
  // folder nothing is set up: StepFrame returns false at once and the summary's ending is
  // RunSummary::kNoDataFolder (the executable's status 2).
  void Begin();
  // One frame; false once the run has ended (the summary says why).
  bool StepFrame();
  // Tears the game down and completes the summary.
  RunSummary Finish();
  GameSession& session() { return *session_; }
  // --replay FILE could not be read or played: this line says why (the summary's ending is
  // kReplayUnusable), or --record FILE could not be written.
  const std::string& replayProblem() const { return replayProblem_; }
  bool recordFailed() const { return recordFailed_; }
  static constexpr const char* kReplayUnusable = "replay unusable";
  // The replay being played, null when none.
  const Replay* replay() const { return replay_.get(); }
  ReplayRecorder* recorder() { return recorder_.get(); }
  // The UI router the player's events go through, once Begin made it (tests hand it events of
  // their own: a focus loss, a key).
  engine::UiInputRouter* router() { return router_.get(); }

  // A replay already in memory (the service's verification): played as --replay would.
  void UseReplay(std::unique_ptr<Replay> replay);
  // The autoplay player, once Begin made it (tests give it a fixed timing error).
  AutoPlayer* player() { return player_.get(); }
  // Watching a run from the Leaderboard screen (null in a --replay run).
  ReplayWatch* watch() { return watch_.get(); }

 private:
  void BeginReplay();
  bool StepReplayFrame();
  bool StartLive();
  void StopLive();
  void StartWatching();
  bool StepWatchFrame();

  AppOptions options_;
  RunSummary summary_;
  double dt_ = 1.0 / 60.0;
  double limit_ = 0;
  std::chrono::steady_clock::time_point wallStart_;
  std::unique_ptr<GameSession> session_;
  std::unique_ptr<engine::UiInputRouter> router_;
  std::unique_ptr<PointerSink> sink_;
  std::unique_ptr<AutoPlayer> player_;
  std::unique_ptr<RunObserver> observer_;
  std::unique_ptr<Replay> replay_;
  std::unique_ptr<ReplayPlayer> playback_;
  std::unique_ptr<ReplayRecorder> recorder_;
  std::unique_ptr<ReplayWatch> watch_;
  bool reopenBoard_ = false;
  std::string replayProblem_;
  bool recordFailed_ = false;
};
