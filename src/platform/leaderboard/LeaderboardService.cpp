/*
 * Holds the process-wide leaderboard client in a ServiceSlot and forwards each call to it, giving
 * the slot a factory for a LocalLeaderboard without a file.
 */
#include "platform/leaderboard/LeaderboardService.h"

#include <memory>

#include "platform/ServiceSlot.h"
#include "platform/leaderboard/LocalLeaderboard.h"

namespace platform {
namespace {
// constinit rules out a start-up order problem with other globals.
constinit ServiceSlot<LeaderboardClient> g_client{
    {"leaderboard"},
    "no leaderboard was set up, so scores are kept in memory only this run",
    []() -> std::unique_ptr<LeaderboardClient> { return std::make_unique<LocalLeaderboard>(); }};
}  // namespace

LeaderboardClient& LeaderboardService::Client() {
  return g_client.Current();
}

void LeaderboardService::SetClient(LeaderboardClient* client) {
  g_client.Set(client);
}

void LeaderboardService::Reset() {
  g_client.Reset();
}

}  // namespace platform
