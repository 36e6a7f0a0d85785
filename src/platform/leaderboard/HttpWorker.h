#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// One thread that makes HTTP requests with libcurl, one at a time in the order they were
// posted, so the game's main thread never waits on the network. The main thread posts
// requests and, once a frame, takes the finished ones; nothing else is shared.
//
// Every request is bounded: `totalSeconds` in all (connecting included), kMaxBodyBytes of
// answer (or the request's own bound). Destroying the worker aborts a request in flight at once (no
// waiting out a timeout at quit) and drops the ones not started.
class HttpWorker {
 public:
  static constexpr size_t kMaxBodyBytes = 64 * 1024;

  struct Request {
    uint64_t id = 0;
    bool post = false;
    std::string url;
    std::string body;                     // for a POST, JSON
    std::string authorization;            // the whole header value, or ""
    size_t maxBodyBytes = kMaxBodyBytes;  // a longer answer fails
  };
  struct Result {
    uint64_t id = 0;
    long status = 0;  // the HTTP status; 0 when no answer came (see error)
    std::string body;
    std::string error;    // why there was no answer, or the answer was cut off
    long retryAfter = 0;  // seconds, from a Retry-After header
  };

  explicit HttpWorker(double totalSeconds = 8.0);
  ~HttpWorker();
  HttpWorker(const HttpWorker&) = delete;
  HttpWorker& operator=(const HttpWorker&) = delete;

  void Post(Request request);
  // Moves the finished results into `out` (cleared first). Allocates nothing when there are
  // none and `out` has its capacity.
  void TakeResults(std::vector<Result>& out);
  // Requests posted and not yet taken back as results.
  size_t pending() const { return pending_.load(); }

 private:
  void Run();
  Result Perform(void* curl, const Request& request);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> requests_;
  std::vector<Result> results_;
  long timeoutMs_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> pending_{0};
  std::thread thread_;
};

}  // namespace platform
