#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
//   lb:rate:{<who>}:<minute>          submissions of a player or an address in that minute
//                                     (kept 2 minutes)
//   lb:player:{<player>}              the player was created (paid its proof of work)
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
//
// Run as production runs it, under Redis Sentinel: the store asks the sentinels (any one that
// answers) where the primary of `master` is, checks with ROLE that it is one, and writes there.
// A write that changed the board (a submission, a new player) is acknowledged only once
// `waitReplicas` replicas have it (WAIT), so an answered score survives losing the primary;
// when none confirms in time the request fails with 503 and the client sends it again (its
// submission id makes that safe). A connection failure or a READONLY answer (a demoted
// primary) makes the store ask the sentinels again at the next request, so it follows a
// failover within a request or two of the promotion. Board reads (top, around, size) go to a
// healthy replica the sentinels name when `readReplicas`, and to the primary otherwise.
class RedisStore : public ScoreStore {
 public:
  struct Node {
    std::string host;
    int port = 0;
  };
  struct Sentinels {
    std::vector<Node> sentinels;
    std::string master = "beatsweep";
    int waitReplicas = 1;
    int waitMilliseconds = 1000;
    bool readReplicas = true;
  };

  // One server. Connects at once to check it is there; throws StoreError when it is not.
  RedisStore(std::string host, int port, int connections = 8);
  // Through sentinels. Finds the primary at once; throws StoreError when none can be found.
  RedisStore(Sentinels sentinels, int connections = 8);
  ~RedisStore() override;

  // "host:port,host:port" -> nodes; false on a malformed list.
  static bool ParseNodes(std::string_view list, std::vector<Node>& out);

  std::string Describe() const override;
  int64_t CountSubmission(std::string_view player, int64_t minute) override;
  SubmitOutcome Submit(const Submission& submission) override;
  bool AddPlayer(std::string_view player) override;
  bool HasPlayer(std::string_view player) override;
  void Ping() override;
  std::vector<BoardEntry> Top(std::string_view board, int64_t n) override;
  std::optional<BoardEntry> Find(std::string_view board, std::string_view player) override;
  std::vector<BoardEntry> Around(std::string_view board, std::string_view player,
                                 int64_t k) override;
  int64_t Size(std::string_view board) override;
  std::optional<std::string> BestReplay(std::string_view board, std::string_view player) override;

  // The key prefix of a board, "lb:{<escaped board>}:" (tests check the layout).
  static std::string BoardKey(std::string_view board);

 private:
  // Connections to one server, kept for reuse.
  struct Pool {
    Node node;
    bool known = false;
    std::vector<redisContext*> idle;
  };
  redisContext* Connect(Pool& pool);
  void Return(Pool& pool, redisContext* c, bool broken);
  // Asks the sentinels for the primary (and a replica); throws StoreError when none knows.
  void Discover();
  void Forget();
  Pool& Reader();
  // Runs commands given as their arguments on one connection of `pool`, in one round trip;
  // throws StoreError on a connection or Redis error.
  using ReplyPtr = std::unique_ptr<redisReply, void (*)(void*)>;
  std::vector<ReplyPtr> Commands(Pool& pool, const std::vector<std::vector<std::string>>& all);
  ReplyPtr Command(const std::vector<std::string>& args) { return Write(args, false); }
  // A command on the primary; with `replicated`, also waits for the replicas (see above).
  ReplyPtr Write(const std::vector<std::string>& args, bool replicated);
  ReplyPtr Read(const std::vector<std::string>& args);
  std::vector<BoardEntry> ReadLines(const redisReply& reply, int64_t firstRank);

  Sentinels sentinels_;  // empty list: one server, in primary_
  size_t maxIdle_;
  std::mutex mutex_;
  std::mutex discoverMutex_;
  Pool primary_;
  Pool replica_;
};

}  // namespace lbserver
