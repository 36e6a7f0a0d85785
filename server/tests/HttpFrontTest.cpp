// The built service as a client on the internet meets it: over raw sockets, with connections
// that trickle, idle, pile up from one address, pipeline, lie about their length, and a
// second copy on the same port, SIGTERM with clients connected, and Redis gone.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RedisProcess.h"
#include "TempRoot.h"
#include "platform/leaderboard/ProofOfWork.h"

namespace lbtest {
namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// beatsweep-leaderboard with the given flags on a port of its own choosing.
class Service {
 public:
  explicit Service(std::vector<std::string> flags, int port = 0) {
    std::string pattern = lbtest::TempRoot() + "/beatsweep-front-XXXXXX";
    folder_ = ::mkdtemp(pattern.data());
    // The front is tested with plain scores: no replay to verify (test_leaderboard_replays).
    std::vector<std::string> args = {BEATSWEEP_LEADERBOARD_EXE, "--port", std::to_string(port),
                                     "--unverified"};
    bool store = false;
    for (const auto& f : flags) store = store || f == "--redis";
    if (!store) args.insert(args.end(), {"--db", (folder_ / "s.sqlite").string()});
    args.insert(args.end(), flags.begin(), flags.end());
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::close(out[0]);
      ::close(err[0]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line_ += c;
    ::close(out[0]);
    err_ = err[0];
    const size_t colon = line_.rfind(':');
    if (line_.find("serving") != std::string::npos && colon != std::string::npos)
      port_ = std::stoi(line_.substr(colon + 1));
  }
  ~Service() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) ::close(err_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  int port() const { return port_; }
  // Waits for the process to end; its exit code, or -1 past `seconds`.
  int Wait(double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ::usleep(2000);
    }
    return -1;
  }
  void Signal(int sig) const { ::kill(pid_, sig); }
  std::string Stderr() const {
    std::string all;
    char buf[1024];
    ssize_t n = 0;
    while ((n = ::read(err_, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
    return all;
  }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
  int err_ = -1;
  std::string line_;
};

// A connection to 127.0.0.1:port from the loopback address `from` ("127.0.3.7").
int Connect(int port, const std::string& from = "127.0.0.1") {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void Send(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Reads until `count` whole answers (headers and Content-Length body) are in, the peer closes,
// or `seconds` pass. Returns what came.
std::string Read(int fd, int count = 1, double seconds = 5) {
  std::string in;
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  const auto answers = [&] {
    int n = 0;
    size_t at = 0;
    while (true) {
      const size_t end = in.find("\r\n\r\n", at);
      if (end == std::string::npos) return n;
      const size_t cl = in.find("Content-Length: ", at);
      const size_t length = cl < end ? std::stoul(in.substr(cl + 16)) : 0;
      if (in.size() < end + 4 + length) return n;
      at = end + 4 + length;
      ++n;
    }
  };
  while (answers() < count && Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
  }
  return in;
}

// True when the peer closed the connection (or reset it) within `seconds`.
bool ClosedWithin(int fd, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    if (::recv(fd, buf, sizeof buf, 0) <= 0) return true;
  }
  return false;
}

int Status(const std::string& answer) {
  return answer.size() > 12 && answer.starts_with("HTTP/1.1 ") ? std::stoi(answer.substr(9, 3)) : 0;
}

std::string Get(const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: t\r\n\r\n";
}

std::string Post(const std::string& path, const std::string& token, const std::string& body,
                 const std::string& extra = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " + token +
         "\r\nContent-Type: application/json\r\n" + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Token(int n) {
  char buf[33];
  std::snprintf(buf, sizeof buf, "%032x", n);
  return buf;
}

const std::string kScore = R"({"id":"a1","name":"Ada","score":120,"seconds":60})";

// One exchange on a fresh connection: the answer and how long it took.
std::pair<std::string, double> Timed(int port, const std::string& request) {
  const auto start = Clock::now();
  const int fd = Connect(port);
  Send(fd, request);
  std::string answer = Read(fd);
  const double ms = MsSince(start);
  ::close(fd);
  return {answer, ms};
}

void RaiseDescriptorLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

struct Sockets {
  std::vector<int> fds;
  ~Sockets() {
    for (const int fd : fds) ::close(fd);
  }
};

TEST(HttpFrontTest, ThousandsOfSlowAndIdleConnectionsDelayNobodyAndTrickledOnesAreCut) {
  RaiseDescriptorLimit();
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 12'000) GTEST_SKIP() << "needs 12000 descriptors, has " << limit.rlim_cur;
  Service service({"--work-bits", "0", "--request-seconds", "4", "--idle-seconds", "60"});
  ASSERT_GT(service.port(), 0);
  // Each loopback address holds 50 connections, under the cap of 64 a client.
  const auto from = [](int i) {
    return "127.0." + std::to_string(1 + i / 50 / 250) + "." + std::to_string(1 + i / 50 % 250);
  };
  Sockets idle, slow;
  for (int i = 0; i < 10'000; ++i) {
    const int fd = Connect(service.port(), from(i));
    ASSERT_GE(fd, 0) << "connection " << i;
    idle.fds.push_back(fd);
    Send(fd, Get("/health"));  // kept alive after its answer, as the game's client does
  }
  for (const int fd : idle.fds) ASSERT_EQ(Status(Read(fd)), 200);
  for (int i = 0; i < 1'000; ++i) {
    const int fd = Connect(service.port(), from(10'000 + i));
    ASSERT_GE(fd, 0) << "slow connection " << i;
    slow.fds.push_back(fd);
    Send(fd, "POST /v1/boards/b/scores HTTP/1.1\r\n");
  }
  const auto trickleStart = Clock::now();

  // 11,000 connections held; fresh clients are served at once.
  ASSERT_EQ(Status(Timed(service.port(), Post("/v1/players", Token(1), "{}")).first), 201);
  for (int round = 0; round < 3; ++round) {
    const auto [health, healthMs] = Timed(service.port(), Get("/health"));
    EXPECT_EQ(Status(health), 200);
    EXPECT_LT(healthMs, 50);
    const auto [score, scoreMs] =
        Timed(service.port(), Post("/v1/boards/b/scores", Token(1), kScore));
    EXPECT_EQ(Status(score), 200) << score;
    EXPECT_LT(scoreMs, 50);
    for (const int fd : slow.fds) Send(fd, "X");  // one header byte each
  }

  // Trickling past the whole-request deadline (4 s from the first byte) gets them closed;
  // the idle ones are still there.
  while (MsSince(trickleStart) < 3000) {
    for (const int fd : slow.fds) Send(fd, "X");
    ::usleep(500'000);
  }
  int closed = 0;
  for (const int fd : slow.fds)
    closed += ClosedWithin(fd, std::max(0.05, 6 - MsSince(trickleStart) / 1000));
  EXPECT_EQ(closed, 1'000);
  Send(idle.fds.front(), Get("/health"));
  EXPECT_EQ(Status(Read(idle.fds.front())), 200);
}

TEST(HttpFrontTest, IdleKeepAliveClosesAndOneAddressGetsOnlyItsShare) {
  Service service({"--idle-seconds", "0.5", "--max-connections-per-address", "8"});
  ASSERT_GT(service.port(), 0);
  Sockets held;
  for (int i = 0; i < 8; ++i) held.fds.push_back(Connect(service.port(), "127.0.9.9"));
  const int ninth = Connect(service.port(), "127.0.9.9");
  const std::string refused = Read(ninth);
  EXPECT_EQ(Status(refused), 429) << refused;
  EXPECT_TRUE(ClosedWithin(ninth, 1));
  ::close(ninth);
  // Another address is not affected, and the held ones close when idle.
  const int other = Connect(service.port(), "127.0.9.10");
  Send(other, Get("/health"));
  EXPECT_EQ(Status(Read(other)), 200);
  EXPECT_TRUE(ClosedWithin(other, 2));
  ::close(other);
  for (const int fd : held.fds) EXPECT_TRUE(ClosedWithin(fd, 2));
}

TEST(HttpFrontTest, PipelinedRequestsAreAnsweredInOrderAndConflictingLengthsRefused) {
  Service service({"--work-bits", "0"});
  ASSERT_GT(service.port(), 0);
  const int fd = Connect(service.port());
  // Three requests in one send: answered one by one, in the order sent.
  Send(fd, Post("/v1/players", Token(2), "{}") + Get("/v1/boards/b/top?n=1") + Get("/nowhere"));
  const std::string three = Read(fd, 3);
  const size_t a = three.find("HTTP/1.1 201"), b = three.find("HTTP/1.1 200"),
               c = three.find("HTTP/1.1 404");
  EXPECT_TRUE(a < b && b < c && c != std::string::npos) << three;
  ::close(fd);

  for (const std::string extra : {"Content-Length: 3\r\n", "Transfer-Encoding: chunked\r\n"}) {
    SCOPED_TRACE(extra);
    const int bad = Connect(service.port());
    // Two lengths for one body: which one frames the next request is anyone's guess.
    Send(bad, Post("/v1/boards/b/scores", Token(2), kScore, extra));
    const std::string answer = Read(bad);
    EXPECT_EQ(Status(answer), 400) << answer;
    EXPECT_TRUE(ClosedWithin(bad, 2));
    ::close(bad);
  }
  // ".." and "." are no boards, however they are spelt in the path.
  for (const std::string board : {"..", "%2E%2E", "."}) {
    const auto [answer, ms] =
        Timed(service.port(), Post("/v1/boards/" + board + "/scores", Token(2), kScore));
    EXPECT_EQ(Status(answer), 400) << board << ": " << answer;
  }
}

TEST(HttpFrontTest, ASecondServiceOnAPortInUseExitsWithOneLine) {
  Service first({});
  ASSERT_GT(first.port(), 0);
  Service second({}, first.port());
  EXPECT_EQ(second.Wait(5), 1);
  const std::string err = second.Stderr();
  EXPECT_NE(err.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
            std::string::npos)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(HttpFrontTest, SigtermStopsWithinASecondWithClientsConnected) {
  Service service({});
  ASSERT_GT(service.port(), 0);
  Sockets clients;
  for (int i = 0; i < 200; ++i)
    clients.fds.push_back(Connect(service.port(), "127.0.8." + std::to_string(1 + i / 50)));
  for (int i = 0; i < 50; ++i) Send(clients.fds[static_cast<size_t>(i)], "GET /health HT");
  const auto start = Clock::now();
  service.Signal(SIGTERM);
  EXPECT_EQ(service.Wait(3), 0);
  EXPECT_LT(MsSince(start), 1000);
}

TEST(HttpFrontTest, OneClientMintingPlayersGetsAHandfulAMinuteWhateverItClaimsToBe) {
  // The balancer at 127.0.0.1 is trusted; a client at 127.0.7.7 that sends the header itself
  // is not, and is counted as itself.
  Service service({"--work-bits", "8", "--max-new-players", "3", "--trusted-proxy", "127.0.0.1"});
  ASSERT_GT(service.port(), 0);
  int created = 0, refused = 0, tries = 0;
  const auto start = Clock::now();
  while (MsSince(start) < 2000) {
    const std::string token = Token(1000 + tries);
    const std::string work = proof_of_work::FindWork(token, 8);
    const int fd = Connect(service.port(), "127.0.7.7");
    Send(fd, Post("/v1/players", token, R"({"work":")" + work + "\"}",
                  "X-Forwarded-For: 10.9.9." + std::to_string(tries % 250) + "\r\n"));
    const int status = Status(Read(fd));
    ::close(fd);
    created += status == 201;
    refused += status == 429;
    ++tries;
  }
  EXPECT_LE(created, 3);
  EXPECT_GT(refused, 0);
  EXPECT_GT(tries, 10);
  // Through the trusted balancer, its header names the client: another client still gets in.
  const std::string token = Token(99);
  const auto [answer, ms] =
      Timed(service.port(),
            Post("/v1/players", token, R"({"work":")" + proof_of_work::FindWork(token, 8) + "\"}",
                 "X-Forwarded-For: 127.0.6.6\r\n"));
  EXPECT_EQ(Status(answer), 201) << answer;
  // And no work, no player.
  const auto [lazy, lazyMs] = Timed(service.port(), Post("/v1/players", Token(98), "{}"));
  EXPECT_EQ(Status(lazy), 401);
  EXPECT_NE(lazy.find("\"workBits\":8"), std::string::npos) << lazy;
}

TEST(HttpFrontTest, WithRedisGoneHealthSaysSoAndRequestsGetA503Quickly) {
  auto redis = std::make_unique<RedisProcess>();
  if (!redis->available()) GTEST_SKIP() << redis->why();
  Service service({"--redis", "127.0.0.1:" + std::to_string(redis->port()), "--work-bits", "0"});
  ASSERT_GT(service.port(), 0);
  EXPECT_EQ(Status(Timed(service.port(), Get("/health")).first), 200);
  redis.reset();
  const auto [health, ms] = Timed(service.port(), Get("/health"));
  EXPECT_EQ(Status(health), 503) << health;
  EXPECT_NE(health.find("\"ok\":false"), std::string::npos) << health;
  const auto [score, scoreMs] =
      Timed(service.port(), Post("/v1/boards/b/scores", Token(3), kScore));
  EXPECT_EQ(Status(score), 503) << score;
}

}  // namespace
}  // namespace lbtest
