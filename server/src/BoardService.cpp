#include "BoardService.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "PlayerId.h"
#include "ScoreCap.h"
#include "platform/leaderboard/BoardRules.h"

namespace lbserver {
namespace {

using json = nlohmann::json;
using Reply = BoardService::Reply;

Reply Error(int status, const std::string& message) {
  return {status, json{{"error", message}}.dump(), 0};
}

json EntryJson(const BoardEntry& e) {
  return {{"rank", e.rank}, {"player", e.player}, {"name", e.name}, {"score", e.score}};
}

// "Bearer <32 hex>" -> the token, or "" with `why` set.
std::string TokenOf(std::string_view authorization, std::string& why) {
  constexpr std::string_view kBearer = "Bearer ";
  if (authorization.empty()) {
    why = "no token: send the player's token as \"Authorization: Bearer <token>\"";
    return {};
  }
  if (!authorization.starts_with(kBearer) ||
      !board_rules::IsToken(authorization.substr(kBearer.size()))) {
    why = "the token is not 32 lowercase hex digits after \"Bearer \"";
    return {};
  }
  return std::string(authorization.substr(kBearer.size()));
}

// A decimal parameter in [lo, hi]; `fallback` when absent.
bool Count(std::string_view text, int64_t fallback, int64_t lo, int64_t hi, int64_t& out) {
  if (text.empty()) {
    out = fallback;
    return true;
  }
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && p == text.data() + text.size() && out >= lo && out <= hi;
}

bool IsSubmissionId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

int64_t WallClock() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

BoardService::BoardService(ScoreStore& store, Options options)
    : store_(store), options_(std::move(options)) {
  if (!options_.clock) options_.clock = &WallClock;
}

Reply BoardService::Submit(std::string_view board, std::string_view authorization,
                           std::string_view body) {
  if (const std::string problem = board_rules::BoardIdProblem(board); !problem.empty())
    return Error(400, "the board id cannot be used: " + problem);
  std::string why;
  const std::string token = TokenOf(authorization, why);
  if (token.empty()) return Error(401, why);
  if (body.size() > kMaxBodyBytes)
    return Error(413, "the body is over " + std::to_string(kMaxBodyBytes) + " bytes");

  const json doc = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object())
    return Error(400,
                 "the body is not one JSON object such as {\"id\": \"a1\", \"name\": "
                 "\"Ada\", \"score\": 120, \"seconds\": 61.5}");
  for (const auto& [key, value] : doc.items()) {
    if (key != "id" && key != "name" && key != "score" && key != "seconds" && key != "player" &&
        key != "replay")
      return Error(400, "unknown field \"" + key +
                            "\"; the fields are id, name, score, "
                            "seconds, player and replay");
  }
  const auto text = [&](const char* key) -> const json* {
    const auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? &*it : nullptr;
  };
  const json* id = text("id");
  if (!id || !IsSubmissionId(id->get_ref<const std::string&>()))
    return Error(400, "\"id\" must be 1 to 64 letters, digits, '-' or '_', new for each score");
  const json* name = text("name");
  if (!name) return Error(400, "\"name\" must be a text");
  if (const std::string problem = board_rules::NameProblem(name->get_ref<const std::string&>());
      !problem.empty())
    return Error(422, "the name cannot be used: " + problem);
  const auto score = doc.find("score");
  if (score == doc.end() || !score->is_number_integer())
    return Error(400, "\"score\" must be a whole number");
  const auto seconds = doc.find("seconds");
  if (seconds == doc.end() || !seconds->is_number())
    return Error(400, "\"seconds\" must be the run's length in seconds, a number");
  const double runSeconds = seconds->get<double>();
  if (!(runSeconds >= 0) || runSeconds > options_.maxSeconds)
    return Error(422, "\"seconds\" must be from 0 to " +
                          std::to_string(static_cast<int64_t>(options_.maxSeconds)));
  // Compared as signed 64-bit: unsigned JSON numbers beyond that read as not integers above.
  const int64_t points = score->is_number_unsigned() && score->get<uint64_t>() > INT64_MAX
                             ? INT64_MAX
                             : score->get<int64_t>();
  if (points < 0) return Error(422, "a score is not below 0");
  const int64_t cap = MaxScore(runSeconds, options_.maxBeatsPerMinute);
  if (points > cap)
    return Error(422, "a score of " + std::to_string(points) + " is impossible in a run of " +
                          std::to_string(static_cast<int64_t>(runSeconds)) + " s (at most " +
                          std::to_string(cap) + ")");

  const std::string player = PlayerIdOf(token);
  if (const json* claimed = text("player")) {
    if (claimed->get_ref<const std::string&>() != player)
      return Error(403,
                   "this token is not the player's: a score is written only with the "
                   "token of the player it names");
  } else if (doc.contains("player")) {
    return Error(400, "\"player\" must be a text");
  }

  try {
    const int64_t now = options_.clock();
    const int64_t minute = now / 60;
    if (store_.CountSubmission(player, minute) > options_.maxPerMinute) {
      Reply r = Error(429, "more than " + std::to_string(options_.maxPerMinute) +
                               " submissions in a minute from this player; wait and retry");
      r.retryAfter = (minute + 1) * 60 - now;
      return r;
    }
    std::string replay;
    if (options_.verifier) {
      Reply refused;
      if (!VerifyReplay(board, doc, player, points, replay, refused)) return refused;
    }
    const SubmitOutcome out = store_.Submit({std::string(board), player, name->get<std::string>(),
                                             id->get<std::string>(), points, std::move(replay)});
    return {200,
            json{{"player", player},
                 {"best", out.best},
                 {"rank", out.rank},
                 {"improved", out.improved},
                 {"duplicate", out.duplicate}}
                .dump(),
            0};
  } catch (const StoreError& e) {
    return Error(503,
                 std::string("the score store is unavailable (") + e.what() + "); retry later");
  }
}

bool BoardService::VerifyReplay(std::string_view board, const json& doc, const std::string& player,
                                int64_t claimed, std::string& replay, Reply& refused) {
  const auto field = doc.find("replay");
  if (field == doc.end()) {
    refused = Error(422,
                    "a score must come with its run's replay (\"replay\": the replay file in "
                    "base64); this board ranks only what a re-play of the run earns");
    return false;
  }
  if (!field->is_string() ||
      !ReplayVerifier::DecodeBase64(field->get_ref<const std::string&>(), replay)) {
    refused = Error(400, "\"replay\" must be the replay file in standard base64");
    return false;
  }
  const ReplayVerifier::Verdict v = options_.verifier->Verify(player, replay);
  if (v.status != 200) {
    refused = Error(v.status, v.error);
    refused.retryAfter = v.retryAfter;
    return false;
  }
  if (v.board != board) {
    refused =
        Error(422, "the replay is of a run on the board \"" + v.board + "\", not on this one");
    return false;
  }
  if (v.score != claimed) {
    refused =
        Error(422, "the score differs from the replay's: it claims " + std::to_string(claimed) +
                       " and the re-played run earns " + std::to_string(v.score));
    return false;
  }
  return true;
}

Reply BoardService::PlayerReplay(std::string_view board, std::string_view player) {
  if (const std::string problem = board_rules::BoardIdProblem(board); !problem.empty())
    return Error(400, "the board id cannot be used: " + problem);
  if (!IsPlayerId(player)) return Error(400, "a player id is 16 lowercase hex digits");
  try {
    std::optional<std::string> bytes = store_.BestReplay(board, player);
    if (!bytes) return Error(404, "this player's best line on this board has no replay");
    Reply r{200, std::move(*bytes), 0};
    r.contentType = "application/octet-stream";
    return r;
  } catch (const StoreError& e) {
    return Error(503,
                 std::string("the score store is unavailable (") + e.what() + "); retry later");
  }
}

Reply BoardService::Top(std::string_view board, std::string_view nText) {
  if (const std::string problem = board_rules::BoardIdProblem(board); !problem.empty())
    return Error(400, "the board id cannot be used: " + problem);
  int64_t n = 0;
  if (!Count(nText, 10, 1, kMaxTop, n))
    return Error(400, "n must be a whole number from 1 to " + std::to_string(kMaxTop));
  try {
    json entries = json::array();
    for (const BoardEntry& e : store_.Top(board, n)) entries.push_back(EntryJson(e));
    return {200,
            json{{"board", board}, {"size", store_.Size(board)}, {"entries", std::move(entries)}}
                .dump(),
            0};
  } catch (const StoreError& e) {
    return Error(503,
                 std::string("the score store is unavailable (") + e.what() + "); retry later");
  }
}

Reply BoardService::Lines(std::string_view board, std::string_view player,
                          std::string_view aroundText) {
  int64_t around = 0;
  if (!Count(aroundText, 2, 0, kMaxAround, around))
    return Error(400, "around must be a whole number from 0 to " + std::to_string(kMaxAround));
  try {
    json entries = json::array();
    for (const BoardEntry& e : store_.Around(board, player, around))
      entries.push_back(EntryJson(e));
    if (entries.empty()) return Error(404, "this player has no score on this board yet");
    return {200,
            json{{"board", board},
                 {"size", store_.Size(board)},
                 {"player", player},
                 {"entries", std::move(entries)}}
                .dump(),
            0};
  } catch (const StoreError& e) {
    return Error(503,
                 std::string("the score store is unavailable (") + e.what() + "); retry later");
  }
}

Reply BoardService::Player(std::string_view board, std::string_view player,
                           std::string_view around) {
  if (const std::string problem = board_rules::BoardIdProblem(board); !problem.empty())
    return Error(400, "the board id cannot be used: " + problem);
  if (!IsPlayerId(player)) return Error(400, "a player id is 16 lowercase hex digits");
  return Lines(board, player, around);
}

Reply BoardService::Me(std::string_view board, std::string_view authorization,
                       std::string_view around) {
  if (const std::string problem = board_rules::BoardIdProblem(board); !problem.empty())
    return Error(400, "the board id cannot be used: " + problem);
  std::string why;
  const std::string token = TokenOf(authorization, why);
  if (token.empty()) return Error(401, why);
  return Lines(board, PlayerIdOf(token), around);
}

}  // namespace lbserver
