#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the game asks of a games-service leaderboard: initialise (signing the player in
// automatically), tell when that is done, and take an integer score for a named leaderboard.
//
// The initialisation-complete notice is always delivered on the main thread, some time after
// Initialise returns (never inside it), like a real service answering over the network.
// Listeners are called in the order they were added, over a snapshot, so a listener may remove
// itself (or others) while being called. Main thread only.
class LeaderboardClient {
 public:
  struct InitOptions {
    bool cloudSaving = false;
    bool autoSignIn = true;
    bool autoCloudLoad = true;
  };
  using Listener = std::function<void()>;

  LeaderboardClient() = default;
  LeaderboardClient(const LeaderboardClient&) = delete;
  LeaderboardClient& operator=(const LeaderboardClient&) = delete;
  virtual ~LeaderboardClient() = default;

  // Starts initialisation; every call is answered by one notice later.
  virtual void Initialise(const InitOptions& options) = 0;
  // Submits without waiting for a result.
  virtual void SubmitScore(int score, std::string_view leaderboardId) = 0;
  virtual bool initialised() const = 0;

  // Returns an id for RemoveInitialisedListener; ids are unique in the process, so an id kept
  // from another client never removes a stranger's listener.
  int AddInitialisedListener(Listener listener);
  void RemoveInitialisedListener(int id);
  size_t initialisedListenerCount() const;

  // Why `id` cannot name a leaderboard, or "" when it can: 1 to kMaxIdLength bytes of
  // printable ASCII without spaces (the form the games services use, e.g. "CgkIabc_EAIQAQ").
  static constexpr size_t kMaxIdLength = 128;
  static std::string IdProblem(std::string_view id);

 protected:
  // Calls every listener once (on the main thread).
  void NotifyInitialised();

 private:
  struct Entry {
    int id = 0;
    Listener listener;
    bool removed = false;
  };
  std::vector<Entry> listeners_;
  int notifyDepth_ = 0;
};

}  // namespace platform
