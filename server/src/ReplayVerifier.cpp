/*
 * Hands replays from many request threads to a fixed set of child processes and brings each
 * verdict back. Verify refuses a replay or queues it as a job, wakes a thread and blocks on the
 * job's future. Each Serve thread owns one worker slot, takes the oldest job and calls Ask, which
 * starts a child if the slot has none and trades one request for one answer over a socket pair.
 * mutex_ guards the queue, the waiting players, the counter and the stop flag; a slot needs no
 * lock, as only its thread touches it until the destructor has joined that thread.
 */
#include "ReplayVerifier.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

namespace lbserver {
namespace {

using json = nlohmann::json;
using Verdict = ReplayVerifier::Verdict;

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro, while Clang is asked through __has_feature; that test is nested because
// a preprocessor without it could not parse the call.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

Verdict Refuse(int status, std::string why) {
  Verdict v;
  v.status = status;
  v.error = std::move(why);
  return v;
}

// MSG_NOSIGNAL turns a write to a dead worker into an error return; a SIGPIPE would by default end
// the whole service.
bool SendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Reads exactly n bytes before `until`; false on a timeout, an error or the end.
bool ReadAll(int fd, char* p, size_t n, std::chrono::steady_clock::time_point until,
             bool& timedOut) {
  while (n > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    // The count is cut to whole milliseconds, so less than one left counts as time up. The
    // deadline is fixed and spans all turns, so a worker trickling bytes cannot extend it.
    if (left <= 0) {
      timedOut = true;
      return false;
    }
    pollfd pfd{fd, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;  // the next turn sees the time is up
    const ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

ReplayVerifier::ReplayVerifier(Options options) : options_(std::move(options)) {
  if (options_.workers < 1) options_.workers = 1;
  // Sized once, before any thread starts: each Serve keeps a reference into this vector, which a
  // later resize would leave dangling. The child processes start only with a slot's first job.
  workers_.resize(static_cast<size_t>(options_.workers));
  for (size_t i = 0; i < workers_.size(); ++i) threads_.emplace_back([this, i] { Serve(i); });
}

ReplayVerifier::~ReplayVerifier() {
  {
    // Set under the lock so that a thread between testing the flag and going to sleep cannot miss
    // the wake-up.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // A thread in the middle of a job finishes it first. After the joins nothing else uses the
  // slots, and jobs still queued get an answer here; a promise destroyed unanswered would make
  // Verify's get() throw.
  for (std::thread& t : threads_) t.join();
  for (Worker& w : workers_) Stop(w);
  for (Job& job : queue_) job.answer.set_value(Refuse(503, "the service is stopping; retry later"));
}

uint64_t ReplayVerifier::played() const {
  std::lock_guard lock(mutex_);
  return played_;
}

size_t ReplayVerifier::pending() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

Verdict ReplayVerifier::Verify(std::string_view player, std::string replay) {
  if (replay.size() > options_.maxReplayBytes)
    return Refuse(413, "the replay is " + std::to_string(replay.size()) + " bytes, over the " +
                           std::to_string(options_.maxReplayBytes) + " a replay may have");
  std::future<Verdict> answer;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return Refuse(503, "the service is stopping; retry later");
    if (waiting_.count(std::string(player)) > 0) {
      Verdict v = Refuse(429,
                         "this player's previous replay is still being verified; retry "
                         "once it is answered");
      // With the default bound of 5 s this asks the client to wait 6 s.
      v.retryAfter = 1 + static_cast<int64_t>(options_.maxSecondsEach);
      return v;
    }
    if (queue_.size() >= options_.queueLimit) {
      Verdict v = Refuse(503, "every replay verifier is busy (" + std::to_string(queue_.size()) +
                                  " replays wait); retry shortly");
      v.retryAfter = 1 + static_cast<int64_t>(options_.maxSecondsEach);
      return v;
    }
    waiting_.insert(std::string(player));
    queue_.push_back({std::string(player), std::move(replay), {}});
    // The future is taken before the lock is released, because a worker thread may move the job
    // out of the queue right after.
    answer = queue_.back().answer.get_future();
  }
  wake_.notify_one();
  return answer.get();
}

void ReplayVerifier::Serve(size_t slot) {
  Worker& w = workers_[slot];
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Tested before the queue, so jobs not yet begun are left for the destructor to answer.
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    Verdict v = Ask(w, job.replay);
    {
      std::lock_guard lock(mutex_);
      ++played_;
      // Erased before the answer is set, so a player who sends the next replay as soon as this one
      // is answered does not meet the 429.
      waiting_.erase(waiting_.find(job.player));
    }
    job.answer.set_value(std::move(v));
  }
}

bool ReplayVerifier::Start(Worker& w) {
  int fds[2];
  // Close-on-exec keeps the service's ends out of every worker. The dup2 copies on 0 and 1 do not
  // carry the flag, so they alone survive execv.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
  const std::string maxGame = std::to_string(options_.maxGameSeconds);
  const std::string maxWall = std::to_string(options_.maxSecondsEach);
  // The limits start at index 2, where the worker begins looking for them. The pointers lead into
  // the strings above, which must outlive the fork.
  const char* argv[] = {options_.workerExe.c_str(),
                        "replay-worker",
                        "--max-game-seconds",
                        maxGame.c_str(),
                        "--max-seconds",
                        maxWall.c_str(),
                        nullptr};
  rlimit memory{static_cast<rlim_t>(options_.memoryLimitBytes),
                static_cast<rlim_t>(options_.memoryLimitBytes)};
  // The service blocks its stop signals in every thread; a worker takes them as usual.
  sigset_t none;
  // A signal mask survives both fork and execv, so the child has to install this empty one itself.
  sigemptyset(&none);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    ::dup2(fds[1], 0);
    ::dup2(fds[1], 1);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Set in the child, so the service's own address space stays unlimited; a limit of 0 sets
    // none. If execv fails, _exit leaves without running the exit handlers copied from the
    // service.
    if (!kSanitized && options_.memoryLimitBytes > 0) ::setrlimit(RLIMIT_AS, &memory);
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(fds[1]);
  // The service has closed its copy of the child's end by now; were it still open, a worker's
  // death would not show as the end of the stream.
  w.pid = pid;
  w.fd = fds[0];
  return true;
}

// SIGKILL cannot be caught, so waitpid returns soon and leaves no zombie. The reset pid of -1 is
// what makes Ask start a new worker.
void ReplayVerifier::Stop(Worker& w) {
  if (w.fd >= 0) ::close(w.fd);
  if (w.pid > 0) {
    ::kill(w.pid, SIGKILL);
    ::waitpid(w.pid, nullptr, 0);
  }
  w = Worker{};
}

Verdict ReplayVerifier::Ask(Worker& w, const std::string& replay) {
  if (w.pid < 0 && !Start(w))
    return Refuse(503, std::string("no replay verifier could be started (") + std::strerror(errno) +
                           "); retry later");
  char header[4];
  const auto n = static_cast<uint32_t>(replay.size());
  // Length, lowest byte first: 300 bytes go out as 44, 1, 0, 0.
  for (int i = 0; i < 4; ++i) header[i] = static_cast<char>(n >> (8 * i));
  // A little over the worker's own bound: it answers a too-long re-play itself.
  const auto until =
      std::chrono::steady_clock::now() +
      std::chrono::milliseconds(static_cast<int64_t>(options_.maxSecondsEach * 1000) + 2000);
  bool timedOut = false;
  uint32_t size = 0;
  char sizeBytes[4];
  std::string text;
  bool ok = SendAll(w.fd, header, 4) && SendAll(w.fd, replay.data(), replay.size()) &&
            ReadAll(w.fd, sizeBytes, 4, until, timedOut);
  if (ok) {
    // Through unsigned char, since a byte from 0x80 up in a signed char would spread ones over the
    // higher bits.
    for (int i = 0; i < 4; ++i)
      size |= static_cast<uint32_t>(static_cast<unsigned char>(sizeBytes[i])) << (8 * i);
    // Checked before the resize, so a garbled length cannot ask for more than 1 MiB.
    ok = size <= (1u << 20);
    if (ok) {
      text.resize(size);
      ok = ReadAll(w.fd, text.data(), size, until, timedOut);
    }
  }
  // The worker goes after any failed exchange, even if it still runs: its late answer would
  // otherwise be read as the next job's.
  if (!ok) {
    Stop(w);  // a new one starts with the next job
    if (timedOut)
      return Refuse(422, "the replay took longer than " +
                             std::to_string(static_cast<int>(options_.maxSecondsEach)) +
                             " s to re-play; it is refused");
    return Refuse(422, "the replay could not be re-played (its verifier stopped); it is refused");
  }
  // Without exceptions, bad JSON gives a discarded value, which is no object. The contains checks
  // matter because [] on a const object needs the key to exist.
  const json doc = json::parse(text, nullptr, false);
  if (!doc.is_object() || !doc.contains("status") || !doc["status"].is_number_integer())
    return Refuse(503, "a replay verifier answered in an unexpected form; retry later");
  Verdict v;
  v.status = doc["status"].get<int>();
  if (doc.contains("error") && doc["error"].is_string()) v.error = doc["error"];
  if (doc.contains("score") && doc["score"].is_number_integer()) v.score = doc["score"];
  if (doc.contains("summary")) v.summary = doc["summary"].dump();
  if (doc.contains("board") && doc["board"].is_string()) v.board = doc["board"];
  if (doc.contains("player") && doc["player"].is_string()) v.player = doc["player"];
  return v;
}

bool ReplayVerifier::DecodeBase64(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  const auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Only the last group may be padded; elsewhere '=' has no value and is refused. "TWE=" has pad
    // 1 and gives 19, 22, 4, 0, packed as 0x4D6100, of which two bytes are kept: "Ma".
    const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
    // Refuses a '=' followed by another character, as in "AB=C".
    if (pad == 1 && text[i + 2] == '=') return false;
    int v[4];
    for (int k = 0; k < 4 - pad; ++k)
      if ((v[k] = value(text[i + static_cast<size_t>(k)])) < 0) return false;
    for (int k = 4 - pad; k < 4; ++k) v[k] = 0;
    const uint32_t triple = (static_cast<uint32_t>(v[0]) << 18) |
                            (static_cast<uint32_t>(v[1]) << 12) |
                            (static_cast<uint32_t>(v[2]) << 6) | static_cast<uint32_t>(v[3]);
    out += static_cast<char>(triple >> 16);
    if (pad < 2) out += static_cast<char>((triple >> 8) & 0xff);
    if (pad < 1) out += static_cast<char>(triple & 0xff);
  }
  return true;
}

}  // namespace lbserver
