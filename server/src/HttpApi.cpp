#include "HttpApi.h"

#include <httplib.h>

namespace lbserver {
namespace {

void Send(httplib::Response& res, const BoardService::Reply& reply) {
  res.status = reply.status;
  if (reply.retryAfter > 0) res.set_header("Retry-After", std::to_string(reply.retryAfter));
  res.set_content(reply.body, reply.contentType);
}

}  // namespace

HttpApi::HttpApi(BoardService& service)
    : service_(service), http_(std::make_unique<httplib::Server>()) {
  httplib::Server& s = *http_;
  // httplib answers a larger body with 413 before any handler runs, without reading it all.
  s.set_payload_max_length(BoardService::kMaxBodyBytes);
  s.set_read_timeout(5, 0);
  s.set_write_timeout(5, 0);
  s.set_keep_alive_max_count(1000);

  // The board id may hold '/' (printable ASCII); httplib decodes the path, so the greedy
  // group takes everything up to the last fixed part.
  s.Post(R"(/v1/boards/(.+)/scores)", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res,
         service_.Submit(req.matches[1].str(), req.get_header_value("Authorization"), req.body));
  });
  s.Get(R"(/v1/boards/(.+)/top)", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, service_.Top(req.matches[1].str(), req.get_param_value("n")));
  });
  s.Get(R"(/v1/boards/(.+)/players/([^/]+)/replay)",
        [this](const httplib::Request& req, httplib::Response& res) {
          Send(res, service_.PlayerReplay(req.matches[1].str(), req.matches[2].str()));
        });
  s.Get(R"(/v1/boards/(.+)/players/([^/]+))",
        [this](const httplib::Request& req, httplib::Response& res) {
          Send(res, service_.Player(req.matches[1].str(), req.matches[2].str(),
                                    req.get_param_value("around")));
        });
  s.Get(R"(/v1/boards/(.+)/me)", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, service_.Me(req.matches[1].str(), req.get_header_value("Authorization"),
                          req.get_param_value("around")));
  });
  s.Get("/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"ok":true})", "application/json");
  });
  // Whatever else: one JSON line that names the routes, never an HTML page.
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    std::string why =
        "no such route; the routes are POST /v1/boards/<board>/scores, GET "
        "/v1/boards/<board>/top, /players/<player>, /players/<player>/replay, /me";
    if (res.status == 413)
      why = "the body is over " + std::to_string(BoardService::kMaxBodyBytes) + " bytes";
    res.set_content(R"({"error":")" + why + "\"}", "application/json");
  });
}

HttpApi::~HttpApi() {
  Stop();
}

int HttpApi::Bind(const std::string& host, int port) {
  if (port == 0) return http_->bind_to_any_port(host.c_str());
  return http_->bind_to_port(host.c_str(), port) ? port : -1;
}

void HttpApi::Serve() {
  http_->listen_after_bind();
}

void HttpApi::Stop() {
  if (http_->is_running()) http_->stop();
}

bool HttpApi::running() const {
  return http_->is_running();
}

}  // namespace lbserver
