#include "HttpApi.h"

#include <utility>  // Boost 1.74's awaitable.hpp uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "HttpRoutes.h"

namespace lbserver {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Ms(double seconds) {
  return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

std::string ErrorJson(const std::string& why) {
  std::string out = R"({"error":")";
  for (const char c : why) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"}";
}

}  // namespace

class Session;

class HttpApi::Impl {
 public:
  Impl(BoardService& board, Options opts)
      : service(board),
        options(std::move(opts)),
        acceptor(io),
        workers(static_cast<size_t>(std::max(1, this->options.workers))),
        trusted(this->options.trustedProxies.begin(), this->options.trustedProxies.end()) {}

  void Accept();
  // Counts a connection from `address`; false when it is over the cap.
  bool Admit(const std::string& address) {
    if (trusted.contains(address)) return true;
    std::lock_guard lock(mutex);
    int& n = perAddress[address];
    if (n >= options.maxPerAddress) return false;
    ++n;
    return true;
  }
  void Release(const std::string& address) {
    if (trusted.contains(address)) return;
    std::lock_guard lock(mutex);
    const auto it = perAddress.find(address);
    if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
  }

  BoardService& service;
  Options options;
  asio::io_context io;
  tcp::acceptor acceptor;
  asio::thread_pool workers;
  std::unordered_set<std::string> trusted;
  std::atomic<int> queued{0};
  std::atomic<bool> stopping{false};
  std::atomic<bool> serving{false};
  std::atomic<size_t> open{0};

  std::mutex mutex;
  std::unordered_map<std::string, int> perAddress;
  std::unordered_set<Session*> sessions;
  std::thread stopper;
};

// One connection: read a request (idle wait, then the whole-request deadline), hand it to a
// worker, write the answer, and go round again while the client keeps it alive. Everything
// but the worker's call runs on the connection's strand.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(HttpApi::Impl& api, tcp::socket socket, std::string address)
      : api_(api), stream_(std::move(socket)), address_(std::move(address)) {}

  ~Session() {
    {
      std::lock_guard lock(api_.mutex);
      api_.sessions.erase(this);
    }
    api_.Release(address_);
    --api_.open;
  }

  void Start() {
    {
      std::lock_guard lock(api_.mutex);
      api_.sessions.insert(this);
    }
    ReadNext();
  }

  // From Stop(), on any thread: a connection between answers closes now; one being answered
  // closes after its answer.
  void Close() {
    auto self = weak_from_this().lock();
    if (!self) return;  // already on its way out
    asio::post(stream_.get_executor(), [self] {
      if (!self->busy_) self->Shut();
    });
  }

 private:
  void Shut() {
    if (closed_) return;
    closed_ = true;
    {
      std::lock_guard lock(api_.mutex);
      api_.sessions.erase(this);
    }
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  void ReadNext() {
    if (api_.stopping) return Shut();
    parser_.emplace();
    parser_->header_limit(8 * 1024);
    parser_->body_limit(BoardService::kMaxBodyBytes);
    if (buffer_.size() > 0) return ReadRequest();  // a pipelined request is already here
    // Idle: wait for the first byte of the next request, no longer than idleSeconds.
    stream_.expires_after(Ms(api_.options.idleSeconds));
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](beast::error_code ec, size_t n) {
                              if (ec) return self->Shut();
                              self->buffer_.commit(n);
                              self->ReadRequest();
                            });
  }

  void ReadRequest() {
    stream_.expires_after(Ms(api_.options.requestSeconds));
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::eof ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset)
      return Shut();
    if (ec == http::error::body_limit)
      return Refuse(413,
                    "the body is over " + std::to_string(BoardService::kMaxBodyBytes) + " bytes");
    if (ec == http::error::header_limit) return Refuse(431, "the headers are over 8 KB");
    if (ec)
      return Refuse(400,
                    "this is not an HTTP/1.1 request this service reads (" + ec.message() + ")");
    const http::request<http::string_body>& req = parser_->get();
    version_ = req.version();
    keepAlive_ = req.keep_alive();
    busy_ = true;
    stream_.expires_never();
    if (++api_.queued > api_.options.maxQueued) {
      --api_.queued;
      BoardService::Reply busy{503, ErrorJson("the service is busy; retry in a second"), 1};
      return Write(std::move(busy));
    }
    RouteRequest request{std::string(req.method_string()), std::string(req.target()),
                         std::string(req[http::field::authorization]), req.body(),
                         ClientAddress(req)};
    asio::post(api_.workers, [self = shared_from_this(), request = std::move(request)]() mutable {
      BoardService::Reply reply = Route(self->api_.service, request);
      --self->api_.queued;
      asio::post(self->stream_.get_executor(),
                 [self, reply = std::move(reply)]() mutable { self->Write(std::move(reply)); });
    });
  }

  // The client's address: the peer's, or, from a trusted proxy, the last X-Forwarded-For entry.
  std::string ClientAddress(const http::request<http::string_body>& req) const {
    if (!api_.trusted.contains(address_)) return address_;
    const auto field = req["X-Forwarded-For"];
    const std::string_view header(field.data(), field.size());
    if (header.empty()) return address_;
    std::string_view last =
        header.substr(header.rfind(',') == std::string_view::npos ? 0 : header.rfind(',') + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    return last.empty() || last.size() > 64 ? address_ : std::string(last);
  }

  // After a refusal of a broken request, the client may still be sending (a 10 MB body): close
  // only our side and read what comes for a moment, so the refusal is not lost to a reset.
  void Linger() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec || lingered_ > (16u << 20)) return Shut();
    stream_.expires_after(std::chrono::seconds(2));
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](beast::error_code e, size_t n) {
                              self->lingered_ += n;
                              if (e) return self->Shut();
                              self->Linger();
                            });
  }

  void Refuse(int status, const std::string& why) {
    broken_ = true;
    keepAlive_ = false;  // what follows a broken request cannot be framed: close after
    busy_ = true;
    Write({status, ErrorJson(why), 0});
  }

  void Write(BoardService::Reply reply) {
    if (closed_) return;
    auto res = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(reply.status), version_ ? version_ : 11);
    res->set(http::field::content_type, reply.contentType);
    if (reply.retryAfter > 0) res->set(http::field::retry_after, std::to_string(reply.retryAfter));
    res->body() = std::move(reply.body);
    res->keep_alive(keepAlive_ && !api_.stopping);
    res->prepare_payload();
    stream_.expires_after(Ms(api_.options.writeSeconds));
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res](beast::error_code ec, size_t) {
                        self->busy_ = false;
                        if (ec) return self->Shut();
                        if (self->broken_) return self->Linger();
                        if (!res->keep_alive()) return self->Shut();
                        self->ReadNext();
                      });
  }

  HttpApi::Impl& api_;
  beast::tcp_stream stream_;
  std::string address_;
  beast::flat_buffer buffer_{8 * 1024 + BoardService::kMaxBodyBytes};
  std::optional<http::request_parser<http::string_body>> parser_;
  unsigned version_ = 11;
  bool keepAlive_ = true;
  bool busy_ = false;
  bool closed_ = false;
  bool broken_ = false;
  size_t lingered_ = 0;
};

void HttpApi::Impl::Accept() {
  acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      beast::error_code ignored;
      const std::string address = socket.remote_endpoint(ignored).address().to_string();
      socket.set_option(tcp::no_delay(true), ignored);
      if (!Admit(address)) {
        // A short answer the client can read, written without waiting, then closed.
        static const std::string kTooMany =
            "HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\n"
            "Retry-After: 5\r\nConnection: close\r\nContent-Length: 61\r\n\r\n"
            R"({"error":"too many connections from this address; close some"})";
        socket.non_blocking(true, ignored);
        socket.write_some(asio::buffer(kTooMany), ignored);
        socket.close(ignored);
      } else {
        ++open;
        std::make_shared<Session>(*this, std::move(socket), address)->Start();
      }
    }
    // Out of descriptors or a client gone before accept: keep accepting the others.
    Accept();
  });
}

HttpApi::HttpApi(BoardService& service, Options options)
    : impl_(std::make_unique<Impl>(service, std::move(options))) {}

HttpApi::~HttpApi() {
  Stop();
  if (impl_->stopper.joinable()) impl_->stopper.join();
  impl_->workers.join();
}

int HttpApi::Bind(const std::string& host, int port, std::string* why) {
  Impl& m = *impl_;
  beast::error_code ec;
  const auto address = asio::ip::make_address(host, ec);
  if (ec) {
    if (why) *why = "\"" + host + "\" is not an IP address";
    return -1;
  }
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  m.acceptor.open(endpoint.protocol(), ec);
  // SO_REUSEADDR only lets a restart bind past connections in TIME_WAIT; without SO_REUSEPORT
  // a port another process listens on stays refused.
  if (!ec) m.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) m.acceptor.bind(endpoint, ec);
  if (!ec) m.acceptor.listen(m.options.backlog, ec);
  if (ec) {
    if (why) *why = ec.message();
    beast::error_code ignored;
    m.acceptor.close(ignored);
    return -1;
  }
  return m.acceptor.local_endpoint().port();
}

void HttpApi::Serve() {
  Impl& m = *impl_;
  if (!m.acceptor.is_open() || m.stopping) return;
  m.serving = true;
  m.Accept();
  std::vector<std::thread> threads;
  for (int i = 1; i < m.options.networkThreads; ++i) threads.emplace_back([&m] { m.io.run(); });
  m.io.run();
  for (std::thread& t : threads) t.join();
  m.serving = false;
}

void HttpApi::Stop() {
  Impl& m = *impl_;
  if (m.stopping.exchange(true)) return;
  asio::post(m.io, [&m] {
    beast::error_code ignored;
    m.acceptor.close(ignored);
  });
  {
    std::lock_guard lock(m.mutex);
    for (Session* s : m.sessions) s->Close();
  }
  // Answers in progress get a second to go out; then the loop ends whatever is left.
  m.stopper = std::thread([&m] {
    const auto until = Clock::now() + std::chrono::seconds(1);
    while (m.open > 0 && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m.io.stop();
  });
}

bool HttpApi::running() const {
  return impl_->serving;
}

size_t HttpApi::connections() const {
  return impl_->open;
}

}  // namespace lbserver
