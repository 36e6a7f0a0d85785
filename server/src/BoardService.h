#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "ReplayVerifier.h"
#include "ScoreStore.h"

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
//
// Every entry is {"rank", "player", "name", "score"}. Every refusal is {"error": "<what to
// fix>"} with: 400 a malformed body or parameter, 401 no usable token, 403 a token that is not
// the named player's, 404 no such line, 413 a body over kMaxBodyBytes, 422 a name or score the
// rules refuse (an impossible score among them), 429 more than maxPerMinute submissions in a
// minute from one token (with Retry-After), 503 the storage is down (retry later).
// A refused request changes nothing. Safe to call from several threads at once.
class BoardService {
 public:
  // A score alone is well under 4 KB; with its replay (base64) it may take the verifier's
  // replay bound and a third more.
  static constexpr size_t kMaxBodyBytes = 3u << 20;
  static constexpr int64_t kMaxTop = 100;
  static constexpr int64_t kMaxAround = 10;

  struct Options {
    int64_t maxPerMinute = 6;
    // The fastest tempo a run can have, for the score cap: the game's fastest piece plays 132
    // beats a minute, and the margin leaves room for a faster one without refusing real runs.
    double maxBeatsPerMinute = 180;
    // The longest run a submission may claim: a day.
    double maxSeconds = 24 * 3600;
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

  Reply Submit(std::string_view board, std::string_view authorization, std::string_view body);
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
  bool VerifyReplay(std::string_view board, const nlohmann::json& doc, const std::string& player,
                    int64_t claimed, std::string& replay, Reply& refused);

  ScoreStore& store_;
  Options options_;
};

}  // namespace lbserver
