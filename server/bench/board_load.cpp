// Load on a running board service (or the balancer in front of several) over HTTP keep-alive
// connections, loopback only: submissions or top-10 reads a second, and p50 / p99 latency.
//
//   board_load --port 17088 --connections 100 --seconds 5 --mode submit
//   board_load --port 17088 --connections 100 --seconds 5 --mode top
//   board_load --port 17088 --mode submit --acks acks.txt ...   then   --verify acks.txt
//
// Each connection is one player (tokens from --first-player on), created first, sending its
// scores in increasing order. A connection that fails reconnects after 50 ms; failures and
// non-2xx answers are counted, never retried as the same request (a 2xx is an acknowledged
// score: --acks writes "<player id> <score>" for each, and --verify checks every one of them is
// on the board with at least that score).
#include <sys/resource.h>
#include <CLI/CLI.hpp>

#include <utility>  // before Asio: Boost 1.74's awaitable.hpp needs std::exchange

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "PlayerId.h"
#include "RedisFill.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Load hands this to each Connection by reference, so it must stay alive until the io threads are
// joined. Connections take the ports in turn; Verify asks only the first one.
struct Config {
  std::vector<int> ports;
  int connections = 1;
  double seconds = 5;
  std::string mode = "submit";
  std::string board = "load";
  int64_t firstPlayer = 1;
  std::string acks;
};

// The service takes only tokens of 32 lowercase hex digits, so the number is padded with zeros:
// 255 becomes thirty zeros and "ff". A 64-bit value has at most 16 hex digits, so the 33 bytes
// hold the text and its terminator.
std::string Token(int64_t n) {
  char buf[33];
  std::snprintf(buf, sizeof buf, "%032llx", static_cast<unsigned long long>(n));
  return buf;
}

// Four io threads write here, each under the mutex; Load reads it without the lock only after
// joining them.
struct Totals {
  std::mutex mutex;
  std::vector<double> ms;
  int64_t ok = 0, refused = 0, failed = 0;
  std::map<int, int64_t> statuses;
  std::vector<std::pair<std::string, int64_t>> acked;
};

// One chain of callbacks: Connect, Next, OnAnswer and Next again, with Retry leading back to
// Connect. The pending callback holds a shared_ptr to the object, and only one operation is
// outstanding at a time, so the members need no lock. The object dies when a step returns without
// starting another.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(asio::io_context& io, const Config& config, Totals& totals, int index,
             Clock::time_point until)
      : io_(io),
        config_(config),
        totals_(totals),
        stream_(asio::make_strand(io)),
        token_(Token(config.firstPlayer + index)),
        player_(lbserver::PlayerIdOf(token_)),
        port_(config.ports[static_cast<size_t>(index) % config.ports.size()]),
        until_(until) {}

  // Kept apart from the constructor because shared_from_this() needs a shared_ptr that already
  // owns the object.
  void Start() { Connect(); }

 private:
  void Connect() {
    // Returning without a new operation drops the last reference, which ends this connection; once
    // they have all ended, io.run() returns.
    if (Clock::now() >= until_) return;
    stream_.expires_after(std::chrono::seconds(5));
    stream_.async_connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)),
        [self = shared_from_this()](beast::error_code ec) {
          if (ec) return self->Retry();
          beast::error_code ignored;
          self->stream_.socket().set_option(tcp::no_delay(true), ignored);
          self->Next();
        });
  }

  void Retry() {
    {
      std::lock_guard lock(totals_.mutex);
      ++totals_.failed;
    }
    beast::error_code ignored;
    stream_.socket().close(ignored);
    // Bytes left over from a broken answer would otherwise be parsed as the start of the next one.
    buffer_.clear();
    // The callback captures the timer as well, since destroying it would cancel the wait at once.
    auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(50));
    timer->async_wait([self = shared_from_this(), timer](beast::error_code) { self->Connect(); });
  }

  void Next() {
    if (Clock::now() >= until_) return;
    req_ = {};
    req_.version(11);
    req_.set(http::field::host, "127.0.0.1");
    req_.set(http::field::authorization, "Bearer " + token_);
    // Each request is a creation until one is answered 200 or 201. The body carries no work, so a
    // new player gets through only where the service asks for no proof of work.
    if (!created_) {
      req_.method(http::verb::post);
      req_.target("/v1/players");
      req_.body() = "{}";
    } else if (config_.mode == "top") {
      req_.method(http::verb::get);
      req_.target("/v1/boards/" + config_.board + "/top?n=10");
    } else {
      req_.method(http::verb::post);
      req_.target("/v1/boards/" + config_.board + "/scores");
      // Raised before sending, so a request that fails uses up its number: if 7 is lost, the next
      // one is "s8" with score 8.
      ++score_;
      req_.body() = nlohmann::json{
          {"id", "s" + std::to_string(score_)},
          {"name", "Load"},
          {"score", score_},
          {"seconds",
           86400}}.dump();
    }
    req_.prepare_payload();
    res_ = {};
    start_ = Clock::now();
    // One deadline covers both the write and the read, because it is not renewed in between.
    stream_.expires_after(std::chrono::seconds(10));
    http::async_write(stream_, req_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Retry();
      http::async_read(self->stream_, self->buffer_, self->res_,
                       [self](beast::error_code e, size_t) { self->OnAnswer(e); });
    });
  }

  void OnAnswer(beast::error_code ec) {
    // The service may or may not have stored this score. It counts as failed and stays out of the
    // acks, so Verify demands nothing for it.
    if (ec) return Retry();
    const int status = res_.result_int();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    if (!created_) {
      if (status == 200 || status == 201) {
        created_ = true;
      } else {
        std::lock_guard lock(totals_.mutex);
        ++totals_.refused;
        ++totals_.statuses[status];
      }
    } else {
      std::lock_guard lock(totals_.mutex);
      ++totals_.statuses[status];
      if (status >= 200 && status < 300) {
        ++totals_.ok;
        totals_.ms.push_back(ms);
        if (config_.mode == "submit" && !config_.acks.empty())
          totals_.acked.emplace_back(player_, score_);
      } else {
        ++totals_.refused;
      }
    }
    // The service closes the connection after a complete answer, so this is no failure: reconnect
    // without the 50 ms pause.
    if (!res_.keep_alive()) {
      beast::error_code ignored;
      stream_.socket().close(ignored);
      return Connect();
    }
    if (!created_) {  // refused creation (storage down, say): a moment, then again
      auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(50));
      return timer->async_wait(
          [self = shared_from_this(), timer](beast::error_code) { self->Next(); });
    }
    Next();
  }

  asio::io_context& io_;
  const Config& config_;
  // Load declares its Totals after the io_context, so callbacks still queued when the io is
  // stopped are destroyed after the Totals; a destructor here must not touch totals_.
  Totals& totals_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> req_;
  http::response<http::string_body> res_;
  std::string token_, player_;
  int port_;
  Clock::time_point until_, start_;
  bool created_ = false;
  int64_t score_ = 0;
};

// Takes the value at index p * n of the sorted order, capped at the last: 4 samples and p 0.5 give
// index 2, the third smallest. nth_element reorders v just far enough for that, so v is not const.
// An empty v gives 0.
double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
  return v[i];
}

int Load(const Config& config) {
  asio::io_context io;
  Totals totals;
  const auto start = Clock::now();
  const auto until = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(config.seconds));
  // Started before the threads, because io.run() returns at once when there is no work.
  for (int i = 0; i < config.connections; ++i)
    std::make_shared<Connection>(io, config, totals, i, until)->Start();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&io] { io.run(); });
  // Bounded whatever the service does: every request has a 10 s timer, and this ends it all.
  std::thread guard([&] {
    // 12 s outlasts the 10 s timer of a request sent just before the end. The loop also ends when
    // the io runs out of work, so a normal run does not wait that long.
    while (!io.stopped() && Clock::now() < until + std::chrono::seconds(12))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    io.stop();
  });
  for (auto& t : threads) t.join();
  guard.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::string statuses;
  for (const auto& [status, n] : totals.statuses)
    statuses += " " + std::to_string(status) + "x" + std::to_string(n);
  // per_second divides by the time asked for, while seconds is the time it took, the last answers
  // included.
  std::printf(
      "%s connections=%d seconds=%.1f ok=%lld per_second=%.0f p50_ms=%.2f p99_ms=%.2f "
      "refused=%lld failed=%lld statuses:%s\n",
      config.mode.c_str(), config.connections, seconds, static_cast<long long>(totals.ok),
      static_cast<double>(totals.ok) / config.seconds, Percentile(totals.ms, 0.5),
      Percentile(totals.ms, 0.99), static_cast<long long>(totals.refused),
      static_cast<long long>(totals.failed), statuses.c_str());
  if (!config.acks.empty()) {
    std::ofstream out(config.acks);
    for (const auto& [player, score] : totals.acked) out << player << ' ' << score << '\n';
  }
  return 0;
}

// Every acknowledged score is on the board: the player's line holds at least that score.
int Verify(const Config& config, const std::string& file) {
  // Keeps the highest acknowledged score of each player: lines with 3 and then 7 leave 7. A new
  // player starts at 0, so no wanted score is negative.
  std::map<std::string, int64_t> best;
  std::ifstream in(file);
  std::string player;
  int64_t score = 0;
  int64_t acks = 0;
  while (in >> player >> score) {
    best[player] = std::max(best[player], score);
    ++acks;
  }
  asio::io_context io;
  int64_t missing = 0;
  for (const auto& [id, want] : best) {
    beast::tcp_stream stream(io);
    beast::error_code ec;
    stream.expires_after(std::chrono::seconds(5));
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                 static_cast<unsigned short>(config.ports.front())),
                   ec);
    http::request<http::empty_body> req(
        http::verb::get, "/v1/boards/" + config.board + "/players/" + id + "?around=0", 11);
    req.set(http::field::host, "127.0.0.1");
    http::response<http::string_body> res;
    beast::flat_buffer buffer;
    if (!ec) http::write(stream, req, ec);
    if (!ec) http::read(stream, buffer, res, ec);
    // With exceptions off, an empty or malformed body gives a discarded value, which is not an
    // object.
    const auto doc = nlohmann::json::parse(res.body(), nullptr, false);
    // -1 is below each wanted score, so a player whose request fails or who has no line counts as
    // lost.
    int64_t have = -1;
    if (!ec && doc.is_object() && doc.contains("entries"))
      for (const auto& e : doc["entries"])
        if (e.value("player", "") == id) have = e.value("score", int64_t{-1});
    if (have < want) {
      ++missing;
      std::printf("lost: player %s acknowledged %lld, board has %lld\n", id.c_str(),
                  static_cast<long long>(want), static_cast<long long>(have));
    }
  }
  std::printf("verify acks=%lld players=%zu lost=%lld\n", static_cast<long long>(acks), best.size(),
              static_cast<long long>(missing));
  return missing == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"board_load: HTTP load on a board service on this machine (127.0.0.1 only)"};
  Config config;
  std::string verify;
  app.add_option("--port", config.ports, "Port(s) on 127.0.0.1; connections spread over them")
      ->required();
  app.add_option("--connections", config.connections)->check(CLI::Range(1, 20000));
  app.add_option("--seconds", config.seconds)->check(CLI::Range(0.1, 120.0));
  app.add_option("--mode", config.mode)->check(CLI::IsMember({"submit", "top"}));
  app.add_option("--board", config.board);
  app.add_option("--first-player", config.firstPlayer);
  app.add_option("--acks", config.acks, "Write each acknowledged score here");
  app.add_option("--verify", verify,
                 "Check every score in this file is on the board; exit 1 if not");
  int fillPort = 0;
  int64_t fill = 0;
  app.add_option("--fill-redis", fillPort,
                 "Before the load, fill --board in the Redis at this port");
  app.add_option("--fill", fill, "How many players the fill writes");
  CLI11_PARSE(app, argc, argv);
  // A fill ends the program here; the load needs another start without these two options.
  if (fillPort > 0 && fill > 0) {
    lbbench::FillRedis(fillPort, config.board, fill);
    return 0;
  }
  rlimit limit{};  // a connection is a descriptor: take the hard limit
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  // --verify replaces the load and needs the same --board as the run that wrote the acks, since
  // the file does not name it.
  return verify.empty() ? Load(config) : Verify(config, verify);
}
