#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace lbtest {

// A real redis-server of the test's own: a free port, a temp folder, no persistence; stopped
// (SIGTERM, then waited for) when this goes. available() is false, with why() saying so,
// when redis-server is not installed or would not start.
class RedisProcess {
 public:
  RedisProcess();
  ~RedisProcess();
  RedisProcess(const RedisProcess&) = delete;
  RedisProcess& operator=(const RedisProcess&) = delete;

  bool available() const { return pid_ > 0; }
  const std::string& why() const { return why_; }
  int port() const { return port_; }
  // Empties every key (between tests).
  void Flush() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::filesystem::path folder_;
  std::string why_;
};

// A TCP port nobody listens on right now (the kernel's pick for port 0).
int FreePort();
// Waits up to `seconds` until something accepts on 127.0.0.1:port.
bool WaitForPort(int port, double seconds);

}  // namespace lbtest
