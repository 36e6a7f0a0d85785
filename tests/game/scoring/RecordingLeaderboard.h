#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/leaderboard/LeaderboardClient.h"

// A leaderboard that records what the game asks of it; Complete() plays the service's
// initialisation-complete notice.
class RecordingLeaderboard : public platform::LeaderboardClient {
 public:
  void Initialise(const InitOptions& options) override { inits.push_back(options); }
  void SubmitScore(int score, std::string_view leaderboardId) override {
    submissions.emplace_back(score, std::string(leaderboardId));
  }
  bool initialised() const override { return done; }

  void Complete() {
    done = true;
    NotifyInitialised();
  }

  std::vector<InitOptions> inits;
  std::vector<std::pair<int, std::string>> submissions;
  bool done = false;
};
