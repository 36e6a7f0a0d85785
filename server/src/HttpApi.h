#pragma once

#include <memory>
#include <string>

#include "BoardService.h"

namespace httplib {
class Server;
}

namespace lbserver {

// The service's HTTP face: the routes of BoardService on a cpp-httplib server. Plain HTTP on
// purpose: TLS belongs to a reverse proxy in front (see server/README.md).
class HttpApi {
 public:
  explicit HttpApi(BoardService& service);
  ~HttpApi();
  HttpApi(const HttpApi&) = delete;
  HttpApi& operator=(const HttpApi&) = delete;

  // Binds `host`:`port` (port 0 picks a free one). Returns the port, or -1 when it cannot
  // bind.
  int Bind(const std::string& host, int port);
  // Serves until Stop(); call after Bind, from the thread that will serve.
  void Serve();
  // Ends Serve() from another thread (or a signal-waiting thread).
  void Stop();
  bool running() const;

 private:
  BoardService& service_;
  std::unique_ptr<httplib::Server> http_;
};

}  // namespace lbserver
