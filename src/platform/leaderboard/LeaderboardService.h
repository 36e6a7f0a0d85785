#pragma once

#include <functional>
#include <string_view>

namespace platform {

class LeaderboardClient;

// The leaderboard client the game talks to, set once by the executable (or a test). When none
// was set, an in-memory local board stands in (with one warning line): scores are kept for the
// process only and its initialisation notice never comes, which the game never waits for.
class LeaderboardService {
 public:
  static LeaderboardClient& Client();
  // Not owned; nullptr goes back to the stand-in.
  static void SetClient(LeaderboardClient* client);
  // Forgets the client and the hook, as at a new process start (tests).
  static void Reset();

  // A new best score for the board: the hook first (the executable keeps the run's replay
  // beside the progress, so that the submission can carry it), then the client.
  static void SubmitBest(int score, std::string_view leaderboardId);
  using SubmitHook = std::function<void(int score, std::string_view leaderboardId)>;
  static void SetSubmitHook(SubmitHook hook);
};

}  // namespace platform
