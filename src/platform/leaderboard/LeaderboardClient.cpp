#include "platform/leaderboard/LeaderboardClient.h"

#include <algorithm>

namespace platform {
namespace {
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
  if (id.empty()) return "it is empty";
  if (id.size() > kMaxIdLength)
    return "it is longer than " + std::to_string(kMaxIdLength) + " bytes";
  for (const char c : id) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return "it holds a space, a control character or a non-ASCII byte";
  }
  return {};
}

}  // namespace platform
