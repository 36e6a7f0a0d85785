#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "ReplayVerifier.h"
#include "ScoreStore.h"
#include "SubmissionBody.h"

namespace lbserver {

// The service's rules, apart from HTTP: what a request must hold, who may write what, and what
// is refused. The HTTP layer hands it the pieces of a request and sends back its Reply as is.
//
//   POST /v1/boards/<board>/scores   Authorization: Bearer <token>
//        {"id": "<submission id>", "name": "Ada", "score": 1200, "seconds": 95.5,
//         "player": "<public id, optional>", "replay": "<the run's replay in base64>"}
//     With a verifier the replay is required and re-played; only what it earns is ranked.
//     200 {"player", "best", "rank", "improved", "duplicate"}
//   GET  /v1/boards/<board>/top?n=10                 200 {"board", "size", "entries": [...]}
//   GET  /v1/boards/<board>/players/<player>?around=2  200 {"board", "size", "player", "entries"}
//   GET  /v1/boards/<board>/me?around=2   (with the token)  the same for the token's player
//   POST /v1/players   Authorization: Bearer <token>   {"work": "<nonce>"}
//     201 {"player", "created": true}; 200 {"player", "created": false} for a known player;
//     401 {"error", "workBits"} when the work is missing or short (see proof_of_work)
//   GET  /health       200 {"ok": true, "storage"}; 503 {"ok": false, "storage", "error"}
//
// A token scores only once its player was created: a new player costs a proof of work and
// counts against its address's maxNewPlayersPerMinute, so one client cannot mint thousands of
// identities to get past the per-player limit; submissions count against the address too.
//
// Every entry is {"rank", "player", "name", "score"}. Every refusal is {"error": "<what to
// fix>"} with: 400 a malformed body or parameter, 401 no usable token, 403 a token that is not
// the named player's or of a player never created, 404 no such line, 413 a body over
// kMaxBodyBytes, 422 a name or score the rules refuse (an impossible score among them), 429
// more than maxPerMinute submissions in a minute from one token, or past an address's limits
// (with Retry-After), 503 the storage is down (retry later).
// A refused request changes nothing. Safe to call from several threads at once.
class BoardService {
 public:
  // A score alone is well under 4 KB; with its replay (base64) it may take the verifier's
  // replay bound and a third more.
  static constexpr size_t kMaxBodyBytes = 3u << 20;
  static constexpr int64_t kMaxTop = 100;
  static constexpr int64_t kMaxAround = 10;
  // Created players kept in memory before the set starts over (16 MB or so).
  static constexpr size_t kMaxRemembered = 200'000;

  struct Options {
    int64_t maxPerMinute = 6;
    // The fastest tempo a run can have, for the score cap: the game's fastest piece plays 132
    // beats a minute, and the margin leaves room for a faster one without refusing real runs.
    double maxBeatsPerMinute = 180;
    // The longest run a submission may claim: a day.
    double maxSeconds = 24 * 3600;
    // Per client address and minute: submissions, and players created.
    int64_t maxPerAddressPerMinute = 120;
    int64_t maxNewPlayersPerMinute = 3;
    // Zero bits the proof of work for a new player must have (0: none asked).
    int workBits = 20;
    // Wall-clock seconds since 1970; tests replace it to move through minutes.
    std::function<int64_t()> clock;
    // Re-plays each submission's "replay" and ranks only what it earns; null: submissions are
    // taken at their word (a trusted board, tests of the other rules).
    ReplayVerifier* verifier = nullptr;
  };

  struct Reply {
    int status = 200;
    std::string body;        // JSON, or the bytes of a replay
    int64_t retryAfter = 0;  // seconds, for a 429 or a 503
    std::string contentType = "application/json";
  };

  BoardService(ScoreStore& store, Options options);

  // `client`: the caller's address, for the per-address limits ("" counts as one address).
  Reply Submit(std::string_view board, std::string_view authorization, std::string_view body,
               std::string_view client = {});
  Reply CreatePlayer(std::string_view authorization, std::string_view body,
                     std::string_view client = {});
  Reply Health();
  Reply Top(std::string_view board, std::string_view n);
  Reply Player(std::string_view board, std::string_view player, std::string_view around);
  Reply Me(std::string_view board, std::string_view authorization, std::string_view around);
  // GET /v1/boards/<board>/players/<player>/replay: the verified replay of the player's best
  // line (application/octet-stream), 404 when there is none.
  Reply PlayerReplay(std::string_view board, std::string_view player);

  ScoreStore& store() { return store_; }

 private:
  Reply Lines(std::string_view board, std::string_view player, std::string_view around);
  // The submission's replay, re-played: true when it earns `claimed` (the bytes in `replay`),
  // else false with the refusal.
  bool VerifyReplay(std::string_view board, const SubmissionBody& s, const std::string& player,
                    std::string& replay, Reply& refused);
  // A 429 when `who` is past `limit` events this minute (counting this one), else nothing.
  std::optional<Reply> OverLimit(const std::string& who, int64_t limit, const std::string& what);
  bool Created(const std::string& player);

  ScoreStore& store_;
  Options options_;
  // Players known to be created: a player is never uncreated, so a hit saves a round trip.
  std::mutex createdMutex_;
  std::unordered_set<std::string> created_;
};

}  // namespace lbserver
