// The browser build's HttpWorker: the browser's own fetch (Emscripten's fetch API) instead of a
// thread with libcurl. Requests still go one at a time in the order they were posted; the
// browser calls back on the main thread between frames, and TakeResults hands the finished ones
// over as on the desktop. Bounds as there: timeoutMs_ for the whole request, kMaxBodyBytes of
// answer. An answer with any HTTP status (a 404, a 503 with Retry-After) is an answer; only no
// answer at all (offline, refused by CORS, timed out) has status 0 and an error.
#include "platform/leaderboard/HttpWorker.h"

#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace platform {
namespace {

// The request in flight for each worker (at most one), and its strings, which must outlive
// the fetch: Emscripten reads the headers and the body when the request is sent, but the
// pointers are ours until then.
struct Flight {
  HttpWorker* worker = nullptr;
  emscripten_fetch_t* fetch = nullptr;
  HttpWorker::Request request;
  std::vector<const char*> headers;
};
std::map<const HttpWorker*, Flight>& Flights() {
  static std::map<const HttpWorker*, Flight> flights;
  return flights;
}

long RetryAfterOf(emscripten_fetch_t* fetch) {
  const size_t length = emscripten_fetch_get_response_headers_length(fetch);
  if (length == 0) return 0;
  std::string text(length + 1, '\0');
  emscripten_fetch_get_response_headers(fetch, text.data(), text.size());
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const size_t at = text.find("retry-after:");
  if (at == std::string::npos) return 0;
  return std::max(0L, std::strtol(text.c_str() + at + 12, nullptr, 10));
}

}  // namespace

// The two private helpers the class declares for its thread carry the browser's flow instead:
// Run() starts the next request when none is in flight, and Perform() reads a finished fetch.
void HttpWorker::Run() {
  auto& flights = Flights();
  if (stop_ || flights.count(this) || requests_.empty()) return;
  Flight& flight = flights[this];
  flight.worker = this;
  flight.request = std::move(requests_.front());
  requests_.pop_front();
  const Request& r = flight.request;
  flight.headers = {"Accept", "application/json"};
  if (!r.authorization.empty()) {
    flight.headers.push_back("Authorization");
    flight.headers.push_back(r.authorization.c_str());
  }
  if (r.post) {
    flight.headers.push_back("Content-Type");
    flight.headers.push_back("application/json");
  }
  flight.headers.push_back(nullptr);

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, r.post ? "POST" : "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = static_cast<unsigned>(std::max(1L, timeoutMs_));
  attr.requestHeaders = flight.headers.data();
  if (r.post) {
    attr.requestData = r.body.data();
    attr.requestDataSize = r.body.size();
  }
  attr.userData = this;
  // Either way the fetch is over: its result joins the finished ones and the next one starts.
  auto finished = [](emscripten_fetch_t* fetch) {
    auto* worker = static_cast<HttpWorker*>(fetch->userData);
    auto& all = Flights();
    const auto it = worker ? all.find(worker) : all.end();
    // A fetch that fails at once calls back before emscripten_fetch returns: its flight has no
    // fetch recorded yet.
    if (it == all.end() || (it->second.fetch && it->second.fetch != fetch)) {
      emscripten_fetch_close(fetch);  // its worker is gone
      return;
    }
    Result result = worker->Perform(fetch, it->second.request);
    emscripten_fetch_close(fetch);
    all.erase(it);
    worker->results_.push_back(std::move(result));
    worker->Run();
  };
  attr.onsuccess = finished;
  attr.onerror = finished;
  emscripten_fetch_t* fetch = emscripten_fetch(&attr, r.url.c_str());
  // Looked up again: a fetch that already finished took its flight away (and may have started
  // the next one, which has its own fetch by now).
  if (const auto again = flights.find(this); again != flights.end() && !again->second.fetch)
    again->second.fetch = fetch;
}

HttpWorker::Result HttpWorker::Perform(void* handle, const Request& request) {
  auto* fetch = static_cast<emscripten_fetch_t*>(handle);
  Result result;
  result.id = request.id;
  result.status = static_cast<long>(fetch->status);
  if (result.status != 0) {
    const size_t n = static_cast<size_t>(fetch->numBytes);
    result.body.assign(fetch->data ? fetch->data : "", std::min(n, request.maxBodyBytes));
    if (n > request.maxBodyBytes)
      result.error = "the answer is longer than " + std::to_string(request.maxBodyBytes) + " bytes";
    result.retryAfter = RetryAfterOf(fetch);
  } else {
    result.error = fetch->statusText[0] ? std::string(fetch->statusText)
                                        : "no answer (offline, refused or timed out)";
  }
  return result;
}

HttpWorker::HttpWorker(double totalSeconds)
    : timeoutMs_(static_cast<long>(std::lround(totalSeconds * 1000.0))) {}

HttpWorker::~HttpWorker() {
  stop_ = true;
  auto& flights = Flights();
  if (const auto it = flights.find(this); it != flights.end()) {
    emscripten_fetch_t* fetch = it->second.fetch;
    flights.erase(it);
    if (fetch) {
      fetch->userData = nullptr;
      emscripten_fetch_close(fetch);  // aborts it
    }
  }
}

void HttpWorker::Post(Request request) {
  ++pending_;
  requests_.push_back(std::move(request));
  Run();
}

void HttpWorker::TakeResults(std::vector<Result>& out) {
  out.clear();
  if (results_.empty()) return;
  std::swap(out, results_);
  pending_ -= out.size();
}

}  // namespace platform
