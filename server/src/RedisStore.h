#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ScoreStore.h"

struct redisContext;
struct redisReply;

namespace lbserver {

// Boards in Redis, for when one machine is not enough.
//
// Key layout (board ids are escaped so that '{', '}' and '%' in them read as %7B, %7D, %25):
//
//   lb:{<board>}:order      sorted set, every member at score 0, ordered by its bytes:
//                           10 digits of 2147483647 − score, 15 digits of seq, ':', player
//   lb:{<board>}:best       hash player -> that player's member of :order
//   lb:{<board>}:names      hash player -> name of their latest submission
//   lb:{<board>}:seq        counter of improvements on the board
//   lb:{<board>}:seen:<player>:<id>   a submission id already applied (kept 30 days)
//   lb:rate:{<player>}:<minute>       submissions of the player in that minute (kept 2 minutes)
//
// The braces are Redis Cluster hash tags: every key of one board lives in one slot, so a
// submission is one atomic script on one node while the boards spread over the cluster; the
// rate counters spread by player. No command ever touches two slots.
//
// Why bytes and not the sorted set's own scores: those are doubles, 53 bits, too few for a
// score and an order of arrival. With all members at 0, Redis orders them by their bytes, so
// "the higher score, then the earlier" is the members' plain order and ZRANK is the rank,
// O(log n). Worked: score 500 reached as the board's 7th improvement by player ab12 is
// "2147483147000000000000007:ab12"; a 501 sorts before it, a later 500 after it.
//
// A small pool of connections (one per concurrent request, up to `connections`); a broken one
// is dropped and the next request connects again.
class RedisStore : public ScoreStore {
 public:
  // Connects at once to check the server is there; throws StoreError when it is not.
  RedisStore(std::string host, int port, int connections = 8);
  ~RedisStore() override;

  std::string Describe() const override;
  int64_t CountSubmission(std::string_view player, int64_t minute) override;
  SubmitOutcome Submit(const Submission& submission) override;
  std::vector<BoardEntry> Top(std::string_view board, int64_t n) override;
  std::optional<BoardEntry> Find(std::string_view board, std::string_view player) override;
  std::vector<BoardEntry> Around(std::string_view board, std::string_view player,
                                 int64_t k) override;
  int64_t Size(std::string_view board) override;
  std::optional<std::string> BestReplay(std::string_view board, std::string_view player) override;

  // The key prefix of a board, "lb:{<escaped board>}:" (tests check the layout).
  static std::string BoardKey(std::string_view board);

 private:
  struct Lease;
  redisContext* Connect();
  void Return(redisContext* c, bool broken);
  // Runs one command given as its arguments; throws StoreError on a connection or Redis error.
  using ReplyPtr = std::unique_ptr<redisReply, void (*)(void*)>;
  ReplyPtr Command(const std::vector<std::string>& args);
  std::vector<BoardEntry> ReadLines(const redisReply& reply, int64_t firstRank);

  std::string host_;
  int port_;
  size_t maxIdle_;
  std::mutex mutex_;
  std::vector<redisContext*> idle_;
};

}  // namespace lbserver
