/*
 * Runs HTTP requests on one background thread: Post queues a request and wakes Run, which performs
 * it on a reused curl handle and stores the result until TakeResults collects it. The mutex guards
 * both queues but is not held during a transfer, so callers do not wait on the network. The atomic
 * stop flag ends the wait for work and, through the progress callback, a transfer in progress. A
 * failed transfer also yields a result, with status 0 and an error text.
 */
#include "platform/leaderboard/HttpWorker.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

struct Sink {
  std::string* body;
  size_t maxBytes = HttpWorker::kMaxBodyBytes;
  bool overflow = false;
};

size_t Write(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // Checked before appending, so the body never grows past maxBytes; an answer of exactly maxBytes
  // still passes.
  if (sink->body->size() + n > sink->maxBytes) {
    sink->overflow = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  sink->body->append(data, n);
  return n;
}

// "Retry-After: 20"
size_t Header(char* data, size_t size, size_t count, void* user) {
  const size_t n = size * count;
  const std::string_view line(data, n);
  constexpr std::string_view kName = "retry-after:";
  if (line.size() > kName.size()) {
    bool match = true;
    for (size_t i = 0; i < kName.size() && match; ++i)
      match = std::tolower(static_cast<unsigned char>(line[i])) == kName[i];
    // The header data is not null-terminated, so strtol gets a copy; it skips the leading space,
    // and a date in place of a number reads as 0.
    if (match)
      *static_cast<long*>(user) =
          std::strtol(std::string(line.substr(kName.size())).c_str(), nullptr, 10);
  }
  return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;  // non-zero aborts
}

}  // namespace

// libcurl does not take a timeout of 0 as "at once" but as no limit or its own default, so a tiny
// totalSeconds is raised to 1 ms.
HttpWorker::HttpWorker(double totalSeconds)
    : timeoutMs_(std::max(1L, static_cast<long>(totalSeconds * 1000))) {
  // Once per process, before any thread uses curl.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  results_.reserve(8);
  thread_ = std::thread([this] { Run(); });
}

HttpWorker::~HttpWorker() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that Run cannot test the flag, miss the wake and then sleep on, which
    // would hang the join.
    stop_ = true;
    requests_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void HttpWorker::Post(Request request) {
  // Counted before the request is queued, so its result cannot be subtracted before it was added.
  ++pending_;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  wake_.notify_one();
}

void HttpWorker::TakeResults(std::vector<Result>& out) {
  out.clear();
  std::lock_guard lock(mutex_);
  if (results_.empty()) return;
  out.swap(results_);
  pending_ -= out.size();
}

void HttpWorker::Run() {
  CURL* curl = curl_easy_init();
  for (;;) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !requests_.empty(); });
      if (stop_) break;
      request = std::move(requests_.front());
      requests_.pop_front();
    }
    // Without a curl handle each request still gets a result, so the pending count can return to
    // zero.
    Result result =
        curl ? Perform(curl, request) : Result{request.id, 0, {}, "libcurl did not start", 0};
    std::lock_guard lock(mutex_);
    results_.push_back(std::move(result));
  }
  if (curl) curl_easy_cleanup(curl);
}

HttpWorker::Result HttpWorker::Perform(void* handle, const Request& request) {
  CURL* curl = static_cast<CURL*>(handle);
  Result result;
  result.id = request.id;
  Sink sink{&result.body, request.maxBodyBytes};
  char error[CURL_ERROR_SIZE] = {};
  // Clears the previous request's options, such as POST and its body pointer, but keeps open
  // connections for reuse.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // threads and signals do not mix
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs_);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs_);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.retryAfter);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop_);
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  if (!request.authorization.empty())
    headers = curl_slist_append(headers, ("Authorization: " + request.authorization).c_str());
  if (request.post) {
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // curl keeps this pointer without copying the body, so request must outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  if (code != CURLE_OK) {
    result.error = sink.overflow ? "the answer was larger than " +
                                       std::to_string(request.maxBodyBytes) + " bytes"
                                 : (error[0] ? error : curl_easy_strerror(code));
    result.status = 0;
    return result;
  }
  // An HTTP error such as 404 also gets here, since curl counts it as a completed transfer; the
  // caller must check status.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  return result;
}

}  // namespace platform
