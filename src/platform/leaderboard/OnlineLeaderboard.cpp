/*
 * Sends scores to a leaderboard service over HTTP and reads its boards, without making the game
 * wait. Submissions and board reads only record work, while a replay request is posted at once.
 * Pump does the rest in a fixed order: notices, waiting answers, finished HTTP results, the next
 * score, then the reads. The player has to be created at the service before the first score goes,
 * which may cost a proof of work. A score stays queued until the service accepts or refuses it,
 * and failures lengthen the wait before the next try.
 */
#include "platform/leaderboard/OnlineLeaderboard.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "platform/leaderboard/BestRun.h"
#include "platform/leaderboard/BoardRules.h"
#include "platform/leaderboard/ProofOfWork.h"

namespace platform {
namespace {
constexpr engine::LogTopic kLog{"leaderboard"};

using json = nlohmann::json;

// Percent-encodes everything but the unreserved characters, so a board id with '/', '?' or
// '{' stays one path segment.
std::string Escape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : s) {
    // Where char is signed, a byte such as 0xC3 is negative, and shifting it would index before
    // the start of kHex.
    const auto u = static_cast<unsigned char>(c);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += c;
    } else {
      // The high and low halves of the byte pick the digits: '/' is 0x2F, so 2 and 15 give "%2F".
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// The service's own words for a refusal, cut short and made printable for the log.
std::string ReasonOf(const HttpWorker::Result& r) {
  // With exceptions off, a body that is not JSON parses to a discarded value, which is no object,
  // so an HTML error page ends as "no reason given".
  const json doc = json::parse(r.body, nullptr, false);
  std::string why = doc.is_object() && doc.contains("error") && doc["error"].is_string()
                        ? doc["error"].get<std::string>()
                        : "no reason given";
  if (why.size() > 200) why.resize(200);
  for (char& c : why)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return why;
}

// Every 4xx but 429 ("too many, later") says the service will never take this request.
bool Permanent(long status) {
  // Status 0, which the handlers treat as no answer at all, lies outside the range, so a lost
  // connection is retried like a 5xx.
  return status >= 400 && status < 500 && status != 429;
}

// A missing key or a value of another type gives false, and so does 3.0, which the parser holds as
// a float. Callers bound a value by kMaxInt here before reading it as an int, so that the
// narrowing loses nothing.
bool WholeNumber(const json& doc, const char* key, int64_t lo, int64_t hi) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_number_integer() && it->get<int64_t>() >= lo &&
         it->get<int64_t>() <= hi;
}

// The limit counts bytes, not characters. An empty string passes, which is why OnRead tests
// playerId_ for emptiness before comparing with it.
bool ShortText(const json& doc, const char* key, size_t most) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() && it->get_ref<const std::string&>().size() <= most;
}

constexpr int64_t kMaxInt = 2147483647;

}  // namespace

std::string OnlineLeaderboard::UrlProblem(std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://"))
    return "an http:// or https:// address, such as \"http://127.0.0.1:8080\"";
  const size_t hostStart = url.find("//") + 2;
  if (hostStart >= url.size() || url[hostStart] == '/' || url[hostStart] == ':')
    return "it names no host";
  if (url.size() > 512) return "it is longer than 512 bytes";
  for (const char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return "it holds a space, a control character or a non-ASCII byte";
  }
  return {};
}

OnlineLeaderboard::OnlineLeaderboard(std::string url, const std::filesystem::path& dataFolder,
                                     Timing timing)
    : url_(std::move(url)),
      timing_(timing),
      dataFolder_(dataFolder),
      identity_(dataFolder.empty() ? std::filesystem::path{}
                                   : dataFolder / PlayerIdentity::kFileName),
      queue_(dataFolder.empty() ? std::filesystem::path{}
                                : dataFolder / SubmissionQueue::kFileName),
      worker_(std::make_unique<HttpWorker>(timing.requestSeconds)),
      retryDelay_(timing.firstRetry) {
  while (url_.ends_with('/')) url_.pop_back();
  results_.reserve(8);
  inFlight_.reserve(8);
  bestRunFolder_ = dataFolder;
  if (!queue_.empty())
    kLog.Info(std::to_string(queue_.size()) + " score(s) from earlier runs wait to be sent to " +
              url_);
}

OnlineLeaderboard::~OnlineLeaderboard() {
  // A future from std::async waits for its task when it is destroyed, so without this flag closing
  // the game could take as long as the search.
  stopWork_->store(true);  // a proof of work still searching gives up now
}

void OnlineLeaderboard::Initialise(const InitOptions& /*options*/) {
  // The anonymous player is signed in as soon as the token is there: no round trip needed,
  // and none made, so the notice never waits on the network.
  runSeconds_ = 0;
  // Counted rather than called, because the notice must not come inside Initialise; the next Pump
  // gives one for each call.
  ++pendingNotices_;
}

void OnlineLeaderboard::SubmitScore(int score, std::string_view leaderboardId) {
  if (const std::string problem = IdProblem(leaderboardId); !problem.empty()) {
    kLog.Error("score " + std::to_string(score) +
               " not submitted: the leaderboard id is not usable (" + problem +
               "); set leaderboardId in assets/config.json or on the command line.");
    return;
  }
  if (score < 0) {
    kLog.Error("score " + std::to_string(score) + " not submitted: scores start at 0.");
    return;
  }
  // The new id stays with the entry through its retries. The time since the last Initialise is
  // rounded up, so 61.2 seconds is queued as 62.
  queue_.Push({SubmissionQueue::NewId(), std::string(leaderboardId), score,
               static_cast<int64_t>(std::ceil(runSeconds_))});
}

int OnlineLeaderboard::RequestTop(std::string_view leaderboardId, int count,
                                  BoardCallback callback) {
  // Registered before the board id is checked, so a bad id is also answered later through the
  // callback. A count of 500 is clamped to 100, and 0 to 1.
  const int id = BeginRequest(std::move(callback));
  if (const std::string problem = IdProblem(leaderboardId); !problem.empty())
    AnswerLater(id,
                {false, "the leaderboard id is not usable (" + problem + ")", 0, {}, {}, false});
  else
    deferred_.push_back({id, Kind::Top, std::string(leaderboardId), std::clamp(count, 1, 100)});
  return id;
}

int OnlineLeaderboard::RequestAroundMe(std::string_view leaderboardId, int around,
                                       BoardCallback callback) {
  // Here 0 is a valid value, asking for the player's line alone; 25 is clamped to 10.
  const int id = BeginRequest(std::move(callback));
  if (const std::string problem = IdProblem(leaderboardId); !problem.empty())
    AnswerLater(id,
                {false, "the leaderboard id is not usable (" + problem + ")", 0, {}, {}, false});
  else
    deferred_.push_back({id, Kind::Around, std::string(leaderboardId), std::clamp(around, 0, 10)});
  return id;
}

int OnlineLeaderboard::RequestReplay(std::string_view leaderboardId, std::string_view player,
                                     BoardCallback callback) {
  const int id = BeginRequest(std::move(callback));
  if (const std::string problem = IdProblem(leaderboardId); !problem.empty()) {
    BoardAnswer answer;
    answer.problem = "the leaderboard id is not usable (" + problem + ")";
    AnswerLater(id, std::move(answer));
  } else if (player.empty()) {
    AnswerLater(id, OwnReplay(leaderboardId, "the leaderboard could not be listed"));
  } else {
    // This skips deferred_, so it does not wait for queued scores. The last field, submissionId,
    // holds the board name for a replay, because OnReplay needs it to find this copy's own run.
    inFlight_.push_back(
        {Send(false, BoardPath(leaderboardId) + "/players/" + Escape(player) + "/replay", {},
              static_cast<size_t>(BestRun::kMaxBytes)),
         Kind::Replay, id, std::string(leaderboardId)});
  }
  return id;
}

void OnlineLeaderboard::OnReplay(const InFlight& flight, const HttpWorker::Result& result) {
  if (result.status == 200) {
    BoardAnswer answer;
    answer.ok = true;
    answer.replay = result.body;
    Answer(flight.requestId, answer);
    return;
  }
  // With no connection or a server error, the run kept by this copy is offered instead, along with
  // the reason. flight.submissionId is the board name here, not a score's id.
  if (result.status == 0 || result.status >= 500) {
    Answer(
        flight.requestId,
        OwnReplay(flight.submissionId,
                  result.status == 0 ? "the leaderboard cannot be reached (" + result.error + ")"
                                     : "the leaderboard answered " + std::to_string(result.status) +
                                           ": " + ReasonOf(result)));
    return;
  }
  BoardAnswer answer;
  answer.problem =
      "the leaderboard answered " + std::to_string(result.status) + ": " + ReasonOf(result);
  Answer(flight.requestId, answer);
}

std::string OnlineLeaderboard::BoardPath(std::string_view board) const {
  return url_ + "/v1/boards/" + Escape(board);
}

uint64_t OnlineLeaderboard::Send(bool post, const std::string& url, std::string body,
                                 size_t maxAnswer) {
  // Pump ignores a result whose id is not in inFlight_, so the caller has to store the returned id
  // there or the answer is lost.
  const uint64_t id = nextHttpId_++;
  worker_->Post({id, post, url, std::move(body), "Bearer " + identity_.token(), maxAnswer});
  return id;
}

// An entry leaves the queue only after its answer, so a score already sent but not yet answered
// still holds back the reads of its board.
bool OnlineLeaderboard::Waiting(std::string_view board) const {
  return std::any_of(queue_.entries().begin(), queue_.entries().end(),
                     [board](const SubmissionQueue::Entry& e) { return e.board == board; });
}

void OnlineLeaderboard::Pump(double realDelta) {
  // Retry waits are measured on this clock, so they run down only while the game pumps.
  clock_ += realDelta;
  runSeconds_ += realDelta;
  if (pendingNotices_ > 0) {
    initialised_ = true;
    for (; pendingNotices_ > 0; --pendingNotices_) NotifyInitialised();
  }
  DeliverAnswers();
  queue_.ReportSaveProblems();

  worker_->TakeResults(results_);
  for (const HttpWorker::Result& result : results_) {
    const auto it = std::find_if(inFlight_.begin(), inFlight_.end(),
                                 [&](const InFlight& f) { return f.httpId == result.id; });
    if (it == inFlight_.end()) continue;
    // Moved out and erased before the handler runs: a handler may call a screen's callback, and
    // one that calls RequestReplay grows inFlight_, which would invalidate the iterator.
    const InFlight flight = std::move(*it);
    inFlight_.erase(it);
    if (flight.kind == Kind::Create)
      OnCreated(result);
    else if (flight.kind == Kind::Submit)
      OnSubmitted(flight, result);
    else if (flight.kind == Kind::Replay)
      OnReplay(flight, result);
    else
      OnRead(flight, result);
  }

  // Results are handled before this, so a score accepted in this pump lets the next one go now and
  // can free its board's reads in the loop below.
  SendNext();
  // Reads go once the scores before them for their board are sent, or at once while the
  // service is failing (they then fail too, and say so, rather than wait for it).
  for (size_t i = 0; i < deferred_.size();) {
    if (!offline() && Waiting(deferred_[i].board)) {
      ++i;
      continue;
    }
    SendRead(deferred_[i]);
    deferred_.erase(deferred_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void OnlineLeaderboard::SendNext() {
  // One score is under way at a time, and none before nextAttempt_, which Failed pushes back.
  if (submitting_ || queue_.empty() || clock_ < nextAttempt_) return;
  // A token the disk refused at the start is this session's still; it is saved before each
  // score goes, so a freed disk keeps the player the same at the next start.
  identity_.RetrySave();
  if (!EnsurePlayer()) return;
  const SubmissionQueue::Entry& e = queue_.front();
  json body{{"id", e.id}, {"name", identity_.name()}, {"score", e.score}, {"seconds", e.seconds}};
  // The best run's replay beside the progress: the service ranks what its re-play earns. A
  // newer best may have replaced it since this score was queued; the service then refuses this
  // one, and the newer score goes next with its own replay.
  if (!dataFolder_.empty())
    if (std::string replay = BestRun::ReadBase64(BestRun::File(dataFolder_, e.board));
        !replay.empty())
      body["replay"] = std::move(replay);
  inFlight_.push_back(
      {Send(true, BoardPath(e.board) + "/scores", body.dump()), Kind::Submit, 0, e.id});
  // OnSubmitted clears this first, whatever the status; if it stayed set, the queue would stop.
  submitting_ = true;
}

// Returns true once the service has accepted the player; until then each call moves the creation
// on where it can. The first request carries no work. If OnCreated is told a price, later calls
// wait for the search and then ask again with the nonce. A creation that fails for another reason
// keeps nonce_, so its retry needs no new search.
bool OnlineLeaderboard::EnsurePlayer() {
  if (playerKnown_) return true;
  if (creating_) return false;
  if (work_.valid()) {
    // A zero wait only polls, so the frame is not held up. get() then leaves the future invalid,
    // which lets OnCreated start another search if one is asked for.
    if (work_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    nonce_ = work_.get();
  }
  if (searchBits_ > 0) {  // no threads: a slice of the search each pump
    nonce_ = proof_of_work::SearchWork(identity_.token(), searchBits_, searchNext_, 2048);
    if (nonce_.empty()) return false;
    searchBits_ = 0;
  }
  json body = json::object();
  if (!nonce_.empty()) body["work"] = nonce_;
  inFlight_.push_back({Send(true, url_ + "/v1/players", body.dump()), Kind::Create, 0, {}});
  creating_ = true;
  return false;
}

void OnlineLeaderboard::OnCreated(const HttpWorker::Result& result) {
  creating_ = false;
  const json doc = json::parse(result.body, nullptr, false);
  if ((result.status == 200 || result.status == 201) && doc.is_object() &&
      ShortText(doc, "player", 64)) {
    playerKnown_ = true;
    playerId_ = doc["player"].get<std::string>();
    // SendNext follows in the same Pump, so the waiting score goes out at once.
    nextAttempt_ = clock_;
    return;
  }
  // A usable workBits is a price, not a failure, so no retry wait is added. The valid() test keeps
  // a held search from being replaced, since assigning over its future would block until it ended.
  if (result.status == 401 && doc.is_object() &&
      WholeNumber(doc, "workBits", 1, proof_of_work::kMaxBits) && work_.valid() == false) {
    // The price of a new player: found off the main thread, then sent at the next pump.
    nonce_.clear();
#ifdef __EMSCRIPTEN__
    searchBits_ = doc["workBits"].get<int>();
    searchNext_ = 0;
#else
    // The task holds its own copies of the token and the stop pointer and touches no member of
    // this object.
    work_ = std::async(std::launch::async, [token = identity_.token(),
                                            bits = doc["workBits"].get<int>(), stop = stopWork_] {
      return proof_of_work::FindWork(token, bits, stop.get());
    });
#endif
    return;
  }
  Failed(result.status == 0 ? result.error
                            : "creating the player: HTTP " + std::to_string(result.status) + ": " +
                                  ReasonOf(result),
         result.retryAfter);
}

void OnlineLeaderboard::SendRead(const Deferred& read) {
  const std::string url = read.kind == Kind::Top
                              ? BoardPath(read.board) + "/top?n=" + std::to_string(read.count)
                              : BoardPath(read.board) + "/me?around=" + std::to_string(read.count);
  inFlight_.push_back({Send(false, url, {}), read.kind, read.requestId, {}});
}

void OnlineLeaderboard::Failed(const std::string& why, long retryAfter) {
  // Only the first failure in a row is logged; an accepted score sets failures_ back to 0.
  if (failures_ == 0)
    kLog.Warning("the service at " + url_ + " did not take a score (" + why + "); " +
                 std::to_string(queue_.size()) +
                 " score(s) wait on disk and are sent when it answers. Play goes on.");
  ++failures_;
  // The delay is used before it is doubled: with firstRetry 5 and maxRetry 60 the waits are 5, 10,
  // 20, 40, 60, 60. The service's retryAfter can lengthen a wait but not shorten it, and 7200
  // counts as 3600.
  double delay = retryDelay_;
  if (retryAfter > 0)
    delay = std::max(delay, static_cast<double>(std::min<long>(retryAfter, 3600)));
  nextAttempt_ = clock_ + delay;
  retryDelay_ = std::min(retryDelay_ * 2, timing_.maxRetry);
}

void OnlineLeaderboard::OnSubmitted(const InFlight& flight, const HttpWorker::Result& result) {
  submitting_ = false;
  if (result.status == 200) {
    const json doc = json::parse(result.body, nullptr, false);
    // Another server could also answer 200 at this address, so the score is popped only when the
    // expected fields are there; otherwise it stays queued for a retry.
    if (doc.is_object() && WholeNumber(doc, "rank", 1, INT64_MAX) &&
        WholeNumber(doc, "best", 0, kMaxInt) && ShortText(doc, "player", 64)) {
      queue_.PopIf(flight.submissionId);
      playerId_ = doc["player"].get<std::string>();
      if (failures_ > 0)
        kLog.Info("the service at " + url_ + " answers again; " + std::to_string(queue_.size()) +
                  " score(s) still to send.");
      failures_ = 0;
      retryDelay_ = timing_.firstRetry;
      nextAttempt_ = clock_;
      return;
    }
    Failed("its answer is not a leaderboard's", 0);
    return;
  }
  // Sending it again would not help, and left at the front it would hold up the scores behind it.
  // No wait is added, so the next can go in this same Pump.
  if (Permanent(result.status)) {
    kLog.Error("the service refused a score of " +
               std::to_string(queue_.empty() ? 0 : queue_.front().score) + " (" +
               std::to_string(result.status) + ": " + ReasonOf(result) +
               "); it is dropped from the queue.");
    queue_.PopIf(flight.submissionId);
    return;
  }
  Failed(result.status == 0 ? result.error
                            : "HTTP " + std::to_string(result.status) + ": " + ReasonOf(result),
         result.retryAfter);
}

void OnlineLeaderboard::OnRead(const InFlight& flight, const HttpWorker::Result& result) {
  BoardAnswer answer;
  if (result.status == 404 && flight.kind == Kind::Around) {
    answer.ok = true;  // no score on the board yet: an empty answer, not a failure
    Answer(flight.requestId, answer);
    return;
  }
  // Any status but 200 leaves doc null, which fails the object test below, so the wording of every
  // such problem is chosen in one place.
  const json doc = result.status == 200 ? json::parse(result.body, nullptr, false) : json();
  if (!doc.is_object() || !doc.contains("entries") || !doc["entries"].is_array()) {
    answer.problem =
        result.status == 0 ? "the leaderboard cannot be reached (" + result.error + ")"
        : result.status == 200
            ? "the leaderboard answered with something unreadable"
            : "the leaderboard answered " + std::to_string(result.status) + ": " + ReasonOf(result);
    Answer(flight.requestId, answer);
    return;
  }
  const json& entries = doc["entries"];
  // All lines are checked before the first is built, so a screen gets a whole answer or none. The
  // limit of 100 matches the largest count RequestTop asks for.
  bool readable = entries.size() <= 100 && WholeNumber(doc, "size", 0, INT64_MAX) &&
                  (flight.kind != Kind::Around || ShortText(doc, "player", 64));
  for (const json& e : entries)
    readable = readable && e.is_object() && WholeNumber(e, "rank", 1, kMaxInt) &&
               WholeNumber(e, "score", 0, kMaxInt) && ShortText(e, "name", 64) &&
               ShortText(e, "player", 64);
  if (!readable) {
    answer.problem = "the leaderboard answered with something unreadable";
    Answer(flight.requestId, answer);
    return;
  }
  // Set before the loop that compares each line with it. For a Top answer, the self line depends
  // on an id learnt earlier from a creation, a submission or an Around answer.
  if (flight.kind == Kind::Around) playerId_ = doc["player"].get<std::string>();
  // A size of 3000000000 becomes 2147483647 instead of wrapping to a negative int.
  answer.size = static_cast<int>(std::min<int64_t>(doc["size"].get<int64_t>(), kMaxInt));
  for (const json& e : entries) {
    std::string name = e["name"].get<std::string>();
    if (!board_rules::NameProblem(name).empty()) name = "?";  // shown as given only if valid
    std::string player = e["player"].get<std::string>();
    const bool self = !playerId_.empty() && player == playerId_;
    answer.lines.push_back(
        {e["rank"].get<int>(), std::move(name), e["score"].get<int>(), self, std::move(player)});
  }
  answer.ok = true;
  Answer(flight.requestId, answer);
}

}  // namespace platform
