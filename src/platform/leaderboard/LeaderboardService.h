#pragma once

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
  // Forgets the client, as at a new process start (tests).
  static void Reset();
};

}  // namespace platform
