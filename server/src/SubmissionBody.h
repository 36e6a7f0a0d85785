#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lbserver {

// The body of a score submission, read and checked for form only (is it one JSON object, are
// the fields known and of the right types); what the values may be is the service's rules.
//
//   {"id": "<1-64 of [A-Za-z0-9_-]>", "name": "<text>", "score": <whole number>,
//    "seconds": <number>, "player": "<text, optional>", "replay": "<base64, optional>"}
struct SubmissionBody {
  std::string id;
  std::string name;
  int64_t score = 0;  // a number past int64 reads as INT64_MAX, which every cap refuses
  double seconds = 0;
  bool hasPlayer = false;
  std::string player;
  // The run's replay, base64 as sent (decoded and re-played by the service's verifier).
  bool hasReplay = false;
  std::string replay;

  // Fills `out` from `body`; on a malformed one returns false with `why` naming what to fix
  // (the service answers 400 with it).
  static bool Parse(std::string_view body, SubmissionBody& out, std::string& why);
};

}  // namespace lbserver
