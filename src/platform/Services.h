#pragma once

namespace platform {

class SettingsStore;

// The platform services the game talks to, set once by the executable (or a test fixture) and
// read by game code. A service that was never set has a safe stand-in: an in-memory settings
// store (with one warning line), so a misconfigured tool loses nothing on disk and never crashes.
// The ads (ads::AdServices) and the leaderboard (LeaderboardService) keep their own slot of the
// same kind (ServiceSlot), each beside its interface.
class Services {
 public:
  static SettingsStore& Settings();
  // Not owned; nullptr goes back to the in-memory stand-in.
  static void SetSettings(SettingsStore* store);

  // Forgets every service, as at a new process start (tests).
  static void Reset();
};

}  // namespace platform
