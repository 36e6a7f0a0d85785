/*
 * Keeps the listeners told of initialisation and the requests waiting for an answer, each answered
 * at most once. BeginRequest registers a callback, AnswerLater queues its answer, and
 * DeliverAnswers passes that to Answer, which finds the callback by id and runs it. Callbacks may
 * change these lists while they run, so entries are copied or taken out before each call. The
 * default requests here list no scores and serve only the replay kept on this device.
 */
#include "platform/leaderboard/LeaderboardClient.h"

#include <algorithm>
#include <cerrno>

#include "platform/SafeFile.h"
#include "platform/leaderboard/BestRun.h"
#include "platform/leaderboard/BoardRules.h"

namespace platform {
namespace {
// Shared by the listeners and requests of every client, so an id is unique among both; starting at
// 1 leaves 0 to mean that no listener was added.
int g_nextListenerId = 1;
}  // namespace

int LeaderboardClient::AddInitialisedListener(Listener listener) {
  if (!listener) return 0;
  const int id = g_nextListenerId++;
  listeners_.push_back({id, std::move(listener), false});
  return id;
}

void LeaderboardClient::RemoveInitialisedListener(int id) {
  for (size_t i = 0; i < listeners_.size(); ++i) {
    if (listeners_[i].id != id || listeners_[i].removed) continue;
    if (notifyDepth_ > 0) {
      listeners_[i].removed = true;  // NotifyInitialised compacts when it is done
    } else {
      listeners_.erase(listeners_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
}

size_t LeaderboardClient::initialisedListenerCount() const {
  return static_cast<size_t>(std::count_if(listeners_.begin(), listeners_.end(),
                                           [](const Entry& e) { return !e.removed; }));
}

void LeaderboardClient::NotifyInitialised() {
  // A snapshot of the ids: listeners added while notifying wait for the next notice, and one
  // removed before its turn is skipped.
  std::vector<int> ids;
  ids.reserve(listeners_.size());
  for (const Entry& e : listeners_)
    if (!e.removed) ids.push_back(e.id);
  // A listener may trigger another notice; the depth count leaves removed entries in place until
  // the outermost notice ends.
  ++notifyDepth_;
  for (const int id : ids) {
    const auto it = std::find_if(listeners_.begin(), listeners_.end(),
                                 [id](const Entry& e) { return e.id == id && !e.removed; });
    if (it == listeners_.end()) continue;
    const Listener call = it->listener;  // the vector may grow inside the call
    call();
  }
  if (--notifyDepth_ == 0) {
    std::erase_if(listeners_, [](const Entry& e) { return e.removed; });
  }
}

std::string LeaderboardClient::IdProblem(std::string_view id) {
  return board_rules::BoardIdProblem(id);
}

int LeaderboardClient::BeginRequest(BoardCallback callback) {
  const int id = g_nextListenerId++;
  requests_.push_back({id, std::move(callback)});
  return id;
}

void LeaderboardClient::CancelRequest(int requestId) {
  // An answer already queued for this id stays in later_ and is dropped by Answer, which no longer
  // finds the request.
  std::erase_if(requests_, [requestId](const Pending& p) { return p.id == requestId; });
}

void LeaderboardClient::Answer(int requestId, const BoardAnswer& answer) {
  const auto it = std::find_if(requests_.begin(), requests_.end(),
                               [requestId](const Pending& p) { return p.id == requestId; });
  if (it == requests_.end()) return;  // cancelled
  const BoardCallback call = std::move(it->callback);
  requests_.erase(it);  // before the call, which may start new requests
  if (call) call(answer);
}

void LeaderboardClient::AnswerLater(int requestId, BoardAnswer answer) {
  later_.emplace_back(requestId, std::move(answer));
}

void LeaderboardClient::DeliverAnswers() {
  if (later_.empty()) return;
  std::vector<std::pair<int, BoardAnswer>> due;
  // Taken out first: a callback may queue more answers, which could invalidate a loop over later_;
  // those wait for the next call.
  due.swap(later_);
  for (const auto& [id, answer] : due) Answer(id, answer);
}

int LeaderboardClient::RequestTop(std::string_view, int, BoardCallback callback) {
  const int id = BeginRequest(std::move(callback));
  // Queued instead of called, so the caller holds the id before its callback runs.
  AnswerLater(id, {false, "this leaderboard cannot list scores", 0, {}, {}, false});
  return id;
}

int LeaderboardClient::RequestReplay(std::string_view leaderboardId, std::string_view,
                                     BoardCallback callback) {
  const int id = BeginRequest(std::move(callback));
  // The file is read now, not at delivery, so a run saved in between is not in this answer.
  AnswerLater(id, OwnReplay(leaderboardId, ""));
  return id;
}

// A non-empty why leads the problem text, as in "offline; no run of yours is kept here yet: play
// one". On success it is the whole problem text, so a caller must judge by ok and not by an empty
// problem.
LeaderboardClient::BoardAnswer LeaderboardClient::OwnReplay(std::string_view board,
                                                            const std::string& why) const {
  BoardAnswer answer;
  const std::string lead = why.empty() ? std::string() : why + "; ";
  if (bestRunFolder_.empty()) {
    answer.problem = lead + "no runs are kept on this device";
    return answer;
  }
  const std::filesystem::path file = BestRun::File(bestRunFolder_, board);
  const int err = safe_file::ReadWhole(file, answer.replay, BestRun::kMaxBytes);
  if (err == ENOENT) {
    answer.problem = lead + "no run of yours is kept here yet: play one";
    return answer;
  }
  if (err != 0) {
    answer.problem = lead + "your best run " + safe_file::Quoted(file) +
                     " cannot be used: " + safe_file::ReadProblem(err, BestRun::kMaxBytes);
    // A failed answer carries no replay bytes, whatever the read left behind.
    answer.replay.clear();
    return answer;
  }
  answer.ok = true;
  answer.ownReplay = true;
  answer.problem = why;
  return answer;
}

int LeaderboardClient::RequestAroundMe(std::string_view, int, BoardCallback callback) {
  const int id = BeginRequest(std::move(callback));
  AnswerLater(id, {false, "this leaderboard cannot list scores", 0, {}, {}, false});
  return id;
}

}  // namespace platform
