#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BoardService.h"

namespace lbserver {

// The service's HTTP face: the routes of BoardService on an event-driven HTTP/1.1 server
// (Boost.Beast on Boost.Asio). A few network threads carry every connection; the service's
// calls, which may wait on storage, run on a bounded pool of workers, so a slow store never
// holds a connection's reads or another client's answer. Plain HTTP on purpose: TLS belongs to
// the balancer in front (see server/deploy/).
//
// What a client cannot do to it, by construction:
//   - hold a thread: a connection costs a socket and a few hundred bytes until it speaks;
//   - trickle a request: headers and body must arrive within requestSeconds of its first byte
//     (one byte every 4 s gets the connection closed, not served);
//   - park a connection: keep-alive connections with no request for idleSeconds are closed;
//   - open more than maxPerAddress connections from one address (the next one gets a 429 and
//     is closed; a trusted proxy's connections are not counted, its clients' requests are);
//   - send conflicting Content-Length headers, or Content-Length with Transfer-Encoding: the
//     parser refuses them with 400 and the connection closes, as HTTP/1.1 requires;
//   - reorder answers: pipelined requests are answered one by one, in order.
// Answers go out with TCP_NODELAY, so a keep-alive exchange never waits on Nagle's delay.
class HttpApi {
 public:
  struct Options {
    int networkThreads = 2;
    int workers = 8;
    // Requests waiting for a worker beyond this get a 503 at once instead of a queue slot.
    int maxQueued = 4096;
    double requestSeconds = 10;  // the whole request, from its first byte
    double idleSeconds = 5;      // a kept-alive connection with no new request
    double writeSeconds = 10;    // an answer the client does not read
    int maxPerAddress = 64;
    int backlog = 4096;
    // Peers whose X-Forwarded-For names the client (its last entry, the one they added).
    // From anyone else the header is ignored: the client is the peer's address.
    std::vector<std::string> trustedProxies;
  };

  HttpApi(BoardService& service, Options options);
  explicit HttpApi(BoardService& service) : HttpApi(service, Options{}) {}
  ~HttpApi();
  HttpApi(const HttpApi&) = delete;
  HttpApi& operator=(const HttpApi&) = delete;

  // Binds `host`:`port` (port 0 picks a free one), without SO_REUSEPORT, so a second service
  // on a port in use fails here. Returns the port, or -1 with `why` set.
  int Bind(const std::string& host, int port, std::string* why = nullptr);
  // Serves until Stop(); call after Bind, from the thread that will serve.
  void Serve();
  // Ends Serve() from another thread (or a signal-waiting thread): stops accepting, closes
  // idle and half-read connections at once, lets answers in progress go out (with
  // "Connection: close"), and gives up on the rest after a second.
  void Stop();
  bool running() const;
  // Connections open now (tests and the benchmark read it).
  size_t connections() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace lbserver
