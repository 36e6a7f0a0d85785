#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/World.h"
#include "platform/leaderboard/HttpWorker.h"
#include "platform/leaderboard/LeaderboardClient.h"
#include "platform/leaderboard/PlayerIdentity.h"
#include "platform/leaderboard/SubmissionQueue.h"

namespace platform {

// The leaderboard every player shares: a client of the beatsweep-leaderboard service at `url`.
// Play never waits on it. SubmitScore only appends to the queue on disk (SubmissionQueue) and
// returns; the frame pump hands the oldest waiting score to a worker thread (HttpWorker) and
// reads the answers, so the network is never touched on the main thread.
//
// Sending, one score at a time, oldest first:
//   - accepted (200, a JSON answer): it leaves the queue, and the next one goes;
//   - refused for good (any 4xx but 429: the service will never take it): it leaves the queue
//     with one error line quoting the service's reason, and the next one goes;
//   - anything else (no answer, a slow answer past the time limit, 429, 5xx, an answer that is
//     not ours): it stays first in the queue and goes again after Timing::firstRetry seconds,
//     doubling up to Timing::maxRetry; one warning when the service first fails, one info line when
//     it answers again. Retry-After is honoured.
// A retry carries the same submission id, so the service applies a score once however often
// it is sent, and the order is the order of SubmitScore calls.
//
// Sign-in: the player is the anonymous token in `identity`; the initialisation notice comes at
// the next pump after Initialise, whether or not the service is up. Before its first score of
// a session the client makes sure the service knows the player (POST /v1/players); a new
// player pays the proof of work the service asks for (proof_of_work), found on a thread of its
// own, since it takes a good fraction of a second (in the browser build, which has no threads,
// a slice of 2,048 tries each pump).
//
// Answers are checked before they change anything: a submission's "rank" and "best" must be
// whole numbers, a board's entries at most 100 lines of a whole rank and score, a name and a
// player id of bounded length; anything else is an answer that is not ours.
//
// The run's length sent with a score (the service refuses scores beyond what a run of that
// length can earn): real seconds pumped since the latest Initialise, which the score calls as
// its scene starts, so it counts the whole run, pauses included: never less than the play.
//
// Main thread only, except the worker it owns.
class OnlineLeaderboard : public LeaderboardClient, public engine::FramePump {
 public:
  struct Timing {
    double requestSeconds = 8.0;  // a request with no answer by then has failed
    double firstRetry = 1.0;      // seconds of pumped time before the first resend
    double maxRetry = 60.0;       // the doubling stops here
  };

  // `url`: "http://host:port" (a path prefix may follow). `dataFolder`: where the queue and the
  // player file live; empty keeps both in memory.
  OnlineLeaderboard(std::string url, const std::filesystem::path& dataFolder, Timing timing);
  OnlineLeaderboard(std::string url, const std::filesystem::path& dataFolder)
      : OnlineLeaderboard(std::move(url), dataFolder, Timing{}) {}
  ~OnlineLeaderboard() override;

  void Initialise(const InitOptions& options) override;
  // Queued at once, sent later. Refused with one error line when the id cannot name a board
  // or the score is below 0.
  void SubmitScore(int score, std::string_view leaderboardId) override;
  bool initialised() const override { return initialised_; }
  int RequestTop(std::string_view leaderboardId, int count, BoardCallback callback) override;
  int RequestAroundMe(std::string_view leaderboardId, int around, BoardCallback callback) override;
  // GET .../players/<player>/replay, sent at once; the own best run instead when the service
  // cannot be reached or fails (no answer, 5xx), and when `player` is "".
  int RequestReplay(std::string_view leaderboardId, std::string_view player,
                    BoardCallback callback) override;

  void Pump(double realDelta) override;

  PlayerIdentity& identity() { return identity_; }
  const SubmissionQueue& queue() const { return queue_; }
  const std::string& url() const { return url_; }
  // True while the service fails and scores wait for it.
  bool offline() const { return failures_ > 0; }

  // Why `url` cannot be a service address, or "": http:// or https://, a host, no spaces.
  static std::string UrlProblem(std::string_view url);

 private:
  enum class Kind { Submit, Top, Around, Create, Replay };
  struct InFlight {
    uint64_t httpId = 0;
    Kind kind = Kind::Submit;
    int requestId = 0;         // reads: the caller's request
    std::string submissionId;  // submissions: the queue entry; replays: the board
  };
  struct Deferred {
    int requestId = 0;
    Kind kind = Kind::Top;
    std::string board;
    int count = 0;
  };
  void SendNext();
  // True once the service knows the player; until then sends or waits for the creation.
  bool EnsurePlayer();
  void OnCreated(const HttpWorker::Result& result);
  void SendRead(const Deferred& read);
  bool Waiting(std::string_view board) const;
  void OnSubmitted(const InFlight& flight, const HttpWorker::Result& result);
  void OnRead(const InFlight& flight, const HttpWorker::Result& result);
  void OnReplay(const InFlight& flight, const HttpWorker::Result& result);
  void Failed(const std::string& why, long retryAfter);
  uint64_t Send(bool post, const std::string& path, std::string body,
                size_t maxAnswer = HttpWorker::kMaxBodyBytes);
  std::string BoardPath(std::string_view board) const;

  std::string url_;
  Timing timing_;
  std::filesystem::path dataFolder_;
  PlayerIdentity identity_;
  SubmissionQueue queue_;
  std::unique_ptr<HttpWorker> worker_;
  std::vector<HttpWorker::Result> results_;
  std::vector<InFlight> inFlight_;
  std::vector<Deferred> deferred_;
  uint64_t nextHttpId_ = 1;
  bool submitting_ = false;
  bool initialised_ = false;
  int pendingNotices_ = 0;
  double clock_ = 0;
  double runSeconds_ = 0;
  double nextAttempt_ = 0;
  double retryDelay_ = 0;
  int failures_ = 0;
  // The player's public id on the service, learnt from its answers; marks the self lines.
  std::string playerId_;
  bool playerKnown_ = false;  // the service has the player (this session)
  bool creating_ = false;     // a creation request is in flight
  std::future<std::string> work_;
  std::string nonce_;  // the proof of work, once found (kept for a resend)
  // The browser build has no threads: the search goes a slice a pump from searchNext_.
  int searchBits_ = 0;
  uint64_t searchNext_ = 0;
  std::shared_ptr<std::atomic<bool>> stopWork_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace platform
