#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ScoreStore.h"

namespace lbserver {

// The service's rules, apart from HTTP: what a request must hold, who may write what, and what
// is refused. The HTTP layer hands it the pieces of a request and sends back its Reply as is.
//
//   POST /v1/boards/<board>/scores   Authorization: Bearer <token>
//        {"id": "<submission id>", "name": "Ada", "score": 1200, "seconds": 95.5,
//         "player": "<public id, optional>"}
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
  static constexpr size_t kMaxBodyBytes = 4096;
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
  };

  struct Reply {
    int status = 200;
    std::string body;        // JSON
    int64_t retryAfter = 0;  // seconds, for a 429
  };

  BoardService(ScoreStore& store, Options options);

  Reply Submit(std::string_view board, std::string_view authorization, std::string_view body);
  Reply Top(std::string_view board, std::string_view n);
  Reply Player(std::string_view board, std::string_view player, std::string_view around);
  Reply Me(std::string_view board, std::string_view authorization, std::string_view around);

  ScoreStore& store() { return store_; }

 private:
  Reply Lines(std::string_view board, std::string_view player, std::string_view around);

  ScoreStore& store_;
  Options options_;
};

}  // namespace lbserver
