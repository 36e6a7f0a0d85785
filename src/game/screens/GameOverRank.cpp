#include "game/screens/GameOverRank.h"

#include <algorithm>

#include "common/StaticInstance.h"
#include "engine/Log.h"
#include "engine/ui/Text.h"
#include "game/run/GameManager.h"
#include "game/scoring/Score.h"
#include "game/screens/ContinueScreen.h"
#include "platform/GameConfig.h"
#include "platform/leaderboard/LeaderboardService.h"

namespace {
constexpr engine::LogTopic kLog{"screens"};
}  // namespace

void GameOverRank::Started() {
  ContinueScreen::OnGameOver.Subscribe(this, &GameOverRank::ContinueScreen_OnGameOver);
  if (!rankText)
    kLog.Warning(std::string("GameOverRank has no text to write the rank into; give it \"") +
                 kRankText + "\" on the game-over panel.");
}

void GameOverRank::Destroyed() {
  ContinueScreen::OnGameOver.Unsubscribe(this, &GameOverRank::ContinueScreen_OnGameOver);
  // Request ids are unique in the process, so cancelling on the client in use is safe even if
  // a test swapped clients in between: a stranger's request never matches.
  if (request_ != 0) platform::LeaderboardService::Client().CancelRequest(request_);
  request_ = 0;
}

void GameOverRank::ContinueScreen_OnGameOver(int /*grade*/) {
  Write(kChecking);
  askNextFrame_ = true;
}

void GameOverRank::EveryFrame() {
  if (!askNextFrame_) return;
  askNextFrame_ = false;
  Ask();
}

void GameOverRank::Ask() {
  platform::LeaderboardClient& client = platform::LeaderboardService::Client();
  if (request_ != 0) client.CancelRequest(request_);  // a second game over asks afresh
  const Score* score = static_instance::Get(Score::score);
  const int runScore = score ? score->GetCurrentScore() : 0;
  // UpdateMaxScore has run: the stored best is at least this run's score, and equal to it when
  // this run set it (or matched it). A score of 0 is never submitted.
  const bool bestRun = runScore > 0 && runScore >= GameManager::GetMaxScore();
  // The handle, not `this`: cancelling in Destroyed is the contract, the handle the seat belt.
  const engine::Handle<GameOverRank> self(this);
  request_ =
      client.RequestAroundMe(platform::GameConfig::Current().leaderboardId, 0,
                             [self, bestRun, scored = runScore > 0](const BoardAnswer& answer) {
                               GameOverRank* me = self.get();
                               if (!me) return;
                               me->request_ = 0;
                               me->Write(LineFor(answer, bestRun, scored));
                             });
}

void GameOverRank::Write(const std::string& line) {
  if (engine::Text* text = rankText.get()) text->text = line;
}

std::string GameOverRank::RankLine(int rank, int players) {
  return "RANK #" + std::to_string(rank) + " OF " + std::to_string(std::max(players, rank));
}

std::string GameOverRank::LineFor(const BoardAnswer& answer, bool bestRun, bool scored) {
  if (!answer.ok) return bestRun ? kOfflineQueued : kOffline;
  if (!scored) return kNoPoints;
  const platform::LeaderboardClient::BoardLine* mine = answer.Self();
  if (!mine || mine->rank < 1) return kNotRanked;
  return RankLine(mine->rank, answer.size);
}
