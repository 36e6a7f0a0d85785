#include "platform/leaderboard/LeaderboardService.h"

#include <memory>

#include "engine/Log.h"
#include "platform/leaderboard/LocalLeaderboard.h"

namespace platform {
namespace {
LeaderboardClient* g_client = nullptr;
std::unique_ptr<LocalLeaderboard> g_fallback;
}  // namespace

LeaderboardClient& LeaderboardService::Client() {
  if (g_client) return *g_client;
  if (!g_fallback) {
    engine::Log::Warning(
        "leaderboard: no leaderboard was set up, so scores are kept in memory only this run");
    g_fallback = std::make_unique<LocalLeaderboard>();
  }
  return *g_fallback;
}

void LeaderboardService::SetClient(LeaderboardClient* client) {
  g_client = client;
}

void LeaderboardService::Reset() {
  g_client = nullptr;
  g_fallback.reset();
}

}  // namespace platform
