/*
 * Runs a private redis-server as a child process for tests that need one. The constructor finds
 * the program, makes a folder, then picks a port, forks and waits until that port accepts. pid_ is
 * set only after that, so it marks success and also names the process the destructor must stop.
 * Any failure leaves it at -1 with the reason in why_.
 */
#include "RedisProcess.h"
#include "TempRoot.h"

#include <arpa/inet.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace lbtest {

// Binds to port 0, reads back the kernel's choice and releases it on close, so the number is free
// but not reserved. Returns 0 if binding fails.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

bool WaitForPort(int port, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    // Each try takes a new socket, because one whose connect failed cannot portably be used again.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

namespace {
// Looks in these two places only, not along PATH; an empty result means neither holds an
// executable.
std::string FindRedisServer() {
  for (const char* p : {"/usr/bin/redis-server", "/usr/local/bin/redis-server"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}
}  // namespace

RedisProcess::RedisProcess() {
  const std::string exe = FindRedisServer();
  if (exe.empty()) {
    why_ =
        "redis-server is not installed (apt-get install redis-server); the Redis cases are "
        "skipped";
    return;
  }
  std::string pattern = TempRoot() + "/beatsweep-redis-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    why_ = "no temp folder for redis-server";
    return;
  }
  folder_ = pattern;
  // A port can be taken between picking and binding; try a few.
  for (int attempt = 0; attempt < 3 && pid_ <= 0; ++attempt) {
    port_ = FreePort();
    const std::string port = std::to_string(port_);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(exe.c_str(), exe.c_str(), "--port", port.c_str(), "--bind", "127.0.0.1", "--dir",
              folder_.c_str(), "--save", "", "--appendonly", "no", "--daemonize", "no", "--logfile",
              (folder_ / "redis.log").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid < 0) break;
    // A child that does not answer within 5 seconds is killed and reaped, and pid_ stays unset so
    // the loop tries another port. Three failures take about 15 seconds.
    if (WaitForPort(port_, 5.0)) {
      pid_ = pid;
    } else {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  if (pid_ <= 0)
    why_ = "redis-server would not start (see " + (folder_ / "redis.log").string() + ")";
}

// Waiting for the exit keeps the server from using its folder while it is being removed. folder_
// is empty if set-up stopped before making one.
RedisProcess::~RedisProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

// A failed connection still returns a context with err set, which must be freed; the keys are then
// left as they were.
void RedisProcess::Flush() const {
  redisContext* c = redisConnect("127.0.0.1", port_);
  if (!c) return;
  if (!c->err) freeReplyObject(redisCommand(c, "FLUSHALL"));
  redisFree(c);
}

}  // namespace lbtest
