#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "platform/leaderboard/LeaderboardClient.h"

namespace engine {
class Text;
}

// The player's place on the shared board, one line on the game-over panel: "RANK #12 OF 340".
//
// When a run ends (the continue screen's OnGameOver) it asks the leaderboard for the player's
// own line (RequestAroundMe with nothing around it) and writes the answer into `rankText`:
//   - the player is on the board:        "RANK #12 OF 340"
//   - the board has no score of theirs:  "NOT RANKED YET"
//   - the board cannot be read:          "OFFLINE - YOUR SCORE WILL BE SENT LATER" when this
//     run's score is the best (the score has queued it and the client sends it when the
//     service answers again), else plain "OFFLINE" (nothing of this run waits to be sent).
// Until the answer comes the line reads "CHECKING RANK...".
//
// The question goes out one frame after the game over, not inside it: the score submits a new
// best from the same event, and a client answers the player's line from what it already took,
// so asking first could show the rank of the previous best.
//
// A component that goes away before its answer (a restart, the menu) cancels its request, so a
// late answer never writes into the next run's screen.
class GameOverRank : public engine::Component {
 public:
  using BoardAnswer = platform::LeaderboardClient::BoardAnswer;

  // Scene-set: the line on the game-over panel.
  engine::Handle<engine::Text> rankText;

  static constexpr const char* kRankText = "RankText";
  static constexpr const char* kChecking = "CHECKING RANK...";
  static constexpr const char* kNotRanked = "NOT RANKED YET";
  static constexpr const char* kOfflineQueued = "OFFLINE - YOUR SCORE WILL BE SENT LATER";
  static constexpr const char* kOffline = "OFFLINE";
  // A run that scored nothing has no rank of its own; the player's best (a rank from earlier
  // runs) would read as this run's.
  static constexpr const char* kNoPoints = "NO POINTS THIS RUN";

  void Started() override;
  void EveryFrame() override;
  void Destroyed() override;

  void ContinueScreen_OnGameOver(int grade);

  // "RANK #12 OF 340". A board that reports fewer players than the rank (a score that arrived
  // between the service's two counts) still reads sensibly: "RANK #341 OF 341".
  static std::string RankLine(int rank, int players);
  // The line for an answer; `bestRun`: this run's score is the player's best; `scored`: this
  // run scored any points.
  static std::string LineFor(const BoardAnswer& answer, bool bestRun, bool scored = true);

  // A request is out and not yet answered.
  bool asking() const { return request_ != 0; }

 private:
  void Ask();
  void Write(const std::string& line);

  bool askNextFrame_ = false;
  int request_ = 0;
};
