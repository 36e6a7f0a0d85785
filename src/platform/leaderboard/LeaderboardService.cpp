/*
 * Keeps the process-wide leaderboard client and one optional submit hook, and passes each new best
 * score to the hook and then to whichever client is current.
 */
#include "platform/leaderboard/LeaderboardService.h"

#include <memory>
#include <utility>

#include "platform/ServiceSlot.h"
#include "platform/leaderboard/LocalLeaderboard.h"

namespace platform {
namespace {
constinit ServiceSlot<LeaderboardClient> g_client{
    {"leaderboard"},
    "no leaderboard was set up, so scores are kept in memory only this run",
    []() -> std::unique_ptr<LeaderboardClient> { return std::make_unique<LocalLeaderboard>(); }};
LeaderboardService::SubmitHook& Hook() {
  // A function-local static is built on first use, so a hook can be set even while other static
  // objects are still being initialised.
  static LeaderboardService::SubmitHook hook;
  return hook;
}
}  // namespace

void LeaderboardService::SubmitBest(int score, std::string_view leaderboardId) {
  if (Hook()) Hook()(score, leaderboardId);
  Client().SubmitScore(score, leaderboardId);
}

void LeaderboardService::SetSubmitHook(SubmitHook hook) {
  Hook() = std::move(hook);
}

LeaderboardClient& LeaderboardService::Client() {
  return g_client.Current();
}

void LeaderboardService::SetClient(LeaderboardClient* client) {
  g_client.Set(client);
}

void LeaderboardService::Reset() {
  g_client.Reset();
  Hook() = nullptr;
}

}  // namespace platform
