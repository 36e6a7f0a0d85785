#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lbserver {

// Plays submitted replays again with the game's own simulation, off the request threads, and
// says what each really earned.
//
// The game keeps process-wide state (one world, one set of managers), so each re-play runs in a
// worker process: `<workerExe> replay-worker`, the service's own executable, which links the
// game's engine, game and scenes libraries (no window, no sound). A fixed pool of workers takes
// jobs from one bounded queue; a worker is started again after it crashed or ran past the time
// bound, so a hostile replay costs one re-play's time and never the service.
//
// Bounds, each with its own refusal: the replay's bytes (413), its game time (422), the queue
// (503 with Retry-After, never an unbounded wait), one replay waiting per player (429), the
// wall-clock time of one re-play (422), and each worker's address space (RLIMIT_AS; left off in
// sanitizer builds, whose shadow memory would not fit).
//
// Verify blocks the calling thread until a worker answered: at most the queue's length times
// the time bound divided by the workers. Safe to call from several threads at once.
class ReplayVerifier {
 public:
  struct Options {
    std::string workerExe;  // the program to run as "<exe> replay-worker ..."
    int workers = 2;
    size_t queueLimit = 32;  // replays waiting for a worker, beyond those being played
    double maxSecondsEach = 5.0;
    size_t maxReplayBytes = 2u << 20;
    double maxGameSeconds = 4 * 3600.0;
    uint64_t memoryLimitBytes = uint64_t{1} << 30;
  };

  // What a replay earned, or why it is refused.
  struct Verdict {
    int status = 200;  // 200: verified; else the refusal's HTTP status
    std::string error;
    int64_t score = 0;    // the last new best the re-play submitted
    std::string board;    // the board the replay was recorded for
    std::string player;   // the public id of whoever played it ("" when it names none)
    std::string summary;  // the re-play's summary, JSON
    int64_t retryAfter = 0;
  };

  explicit ReplayVerifier(Options options);
  ~ReplayVerifier();
  ReplayVerifier(const ReplayVerifier&) = delete;
  ReplayVerifier& operator=(const ReplayVerifier&) = delete;

  // `player` only keeps one player from filling the queue.
  Verdict Verify(std::string_view player, std::string replay);

  const Options& options() const { return options_; }
  // Re-plays done by workers since the start (tests, figures).
  uint64_t played() const;
  // Replays waiting or being played now.
  size_t pending() const;

  // Strict standard base64 (RFC 4648, padded); false for anything else.
  static bool DecodeBase64(std::string_view text, std::string& out);

 private:
  struct Job {
    std::string player;
    std::string replay;
    std::promise<Verdict> answer;
  };
  struct Worker {
    pid_t pid = -1;
    int fd = -1;  // our end of its socket: requests out, verdicts in
  };

  void Serve(size_t slot);
  bool Start(Worker& w);
  void Stop(Worker& w);
  Verdict Ask(Worker& w, const std::string& replay);

  Options options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::multiset<std::string> waiting_;  // players with a replay queued or being played
  bool stopping_ = false;
  uint64_t played_ = 0;
  std::vector<Worker> workers_;
  std::vector<std::thread> threads_;
};

}  // namespace lbserver
