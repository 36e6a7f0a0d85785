/*
 * Turns the pieces of a leaderboard request into a Reply: it checks the input, applies the limits,
 * calls the score store and writes the answer as JSON. Checks on the request text come before
 * calls to the store, and a score is written only as the last step of Submit. The store is given a
 * player id derived from the token, not the token, and CreatePlayer must have registered that id
 * before Submit accepts a score for it. OverLimit and Created let a StoreError pass up to their
 * caller, which answers 503. A mutex guards the set of known players, which concurrent calls
 * share.
 */
#include "BoardService.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "PlayerId.h"
#include "ScoreCap.h"
#include "SubmissionBody.h"
#include "platform/leaderboard/BoardRules.h"
#include "platform/leaderboard/ProofOfWork.h"

namespace lbserver {
namespace {

using json = nlohmann::json;
using Reply = BoardService::Reply;

Reply Error(int status, const std::string& message) {
  return {status, json{{"error", message}}.dump(), 0};
}

Reply Unavailable(const StoreError& e) {
  return Error(503, std::string("the score store is unavailable (") + e.what() + "); retry later");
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
  // The prefix is tested first, because substr throws on a text shorter than the prefix. The match
  // is exact, so "bearer " in lower case is refused.
  if (!authorization.starts_with(kBearer) ||
      !board_rules::IsToken(authorization.substr(kBearer.size()))) {
    why = "the token is not 32 lowercase hex digits after \"Bearer \"";
    return {};
  }
  return std::string(authorization.substr(kBearer.size()));
}

// A decimal parameter in [lo, hi]; `fallback` when absent.
bool Count(std::string_view text, int64_t fallback, int64_t lo, int64_t hi, int64_t& out) {
  // The fallback is not checked against the range, so callers must pass one inside it.
  if (text.empty()) {
    out = fallback;
    return true;
  }
  // from_chars takes no leading space or plus sign and reports overflow, and p must reach the end:
  // "10x" stops after "10" and is refused. `out` may already be changed when the result is false.
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && p == text.data() + text.size() && out >= lo && out <= hi;
}

int64_t WallClock() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

BoardService::BoardService(ScoreStore& store, Options options)
    : store_(store), options_(std::move(options)) {
  // An empty function would throw when OverLimit calls it.
  if (!options_.clock) options_.clock = &WallClock;
}

// Goes from cheap to costly: the request text, then the counters and the player lookup in the
// store, then the re-play of the run, then the write. A submission refused after the counters has
// still used up one of this minute's places.
Reply BoardService::Submit(std::string_view board, std::string_view authorization,
                           std::string_view body, std::string_view client) {
  if (const std::string problem = board_rules::BoardIdProblem(board); !problem.empty())
    return Error(400, "the board id cannot be used: " + problem);
  std::string why;
  const std::string token = TokenOf(authorization, why);
  if (token.empty()) return Error(401, why);
  if (body.size() > kMaxBodyBytes)
    return Error(413, "the body is over " + std::to_string(kMaxBodyBytes) + " bytes");
  SubmissionBody s;
  if (!SubmissionBody::Parse(body, s, why)) return Error(400, why);

  if (const std::string problem = board_rules::NameProblem(s.name); !problem.empty())
    return Error(422, "the name cannot be used: " + problem);
  // Written as a negation so that a NaN, for which this comparison is false, is refused too.
  if (!(s.seconds >= 0) || s.seconds > options_.maxSeconds)
    return Error(422, "\"seconds\" must be from 0 to " +
                          std::to_string(static_cast<int64_t>(options_.maxSeconds)));
  if (s.score < 0) return Error(422, "a score is not below 0");
  const int64_t cap = MaxScore(s.seconds, options_.maxBeatsPerMinute);
  if (s.score > cap)
    return Error(422, "a score of " + std::to_string(s.score) + " is impossible in a run of " +
                          std::to_string(static_cast<int64_t>(s.seconds)) + " s (at most " +
                          std::to_string(cap) + ")");
  const std::string player = PlayerIdOf(token);
  if (s.hasPlayer && s.player != player)
    return Error(403,
                 "this token is not the player's: a score is written only with the token of the "
                 "player it names");

  try {
    // The prefix keeps this counter apart from the one for creations and from player ids. The
    // address comes first, so a submission refused here does not count against the player.
    if (auto refusal = OverLimit("submit@" + std::string(client), options_.maxPerAddressPerMinute,
                                 "submissions in a minute from this address"))
      return *refusal;
    if (auto refusal =
            OverLimit(player, options_.maxPerMinute, "submissions in a minute from this player"))
      return *refusal;
    if (!Created(player))
      return Error(403,
                   "this player was never created: POST /v1/players with the token and its "
                   "proof of work first");
    std::string replay;
    if (options_.verifier) {
      Reply refused;
      if (!VerifyReplay(board, s, player, replay, refused)) return refused;
    }
    const SubmitOutcome out =
        store_.Submit({std::string(board), player, s.name, s.id, s.score, std::move(replay)});
    return {200,
            json{{"player", player},
                 {"best", out.best},
                 {"rank", out.rank},
                 {"improved", out.improved},
                 {"duplicate", out.duplicate}}
                .dump(),
            0};
  } catch (const StoreError& e) {
    return Unavailable(e);
  }
}

Reply BoardService::CreatePlayer(std::string_view authorization, std::string_view body,
                                 std::string_view client) {
  std::string why;
  const std::string token = TokenOf(authorization, why);
  if (token.empty()) return Error(401, why);
  if (body.size() > kMaxBodyBytes)
    return Error(413, "the body is over " + std::to_string(kMaxBodyBytes) + " bytes");
  // An empty body counts as {}. Malformed JSON gives a discarded value instead of an exception,
  // and that fails the object test.
  const json doc = body.empty() ? json::object() : json::parse(body, nullptr, false);
  if (!doc.is_object())
    return Error(400, "the body is not one JSON object such as {\"work\": \"17\"}");
  const auto work = doc.find("work");
  if (work != doc.end() && (!work->is_string() || work->get_ref<const std::string&>().size() > 64))
    return Error(400, "\"work\" must be a text of at most 64 characters");
  const std::string player = PlayerIdOf(token);
  try {
    // A known player is answered before the work and the limit are looked at, so repeating the
    // request costs the client nothing.
    if (Created(player)) return {200, json{{"player", player}, {"created", false}}.dump(), 0};
    const std::string nonce = work == doc.end() ? "" : work->get<std::string>();
    // Checked before the limit, so a request sent without work to learn `workBits` does not use up
    // one of the new players allowed per minute. With 20 bits asked, a nonce that gives 19 is
    // refused.
    if (options_.workBits > 0 &&
        (work == doc.end() || proof_of_work::ZeroBits(token, nonce) < options_.workBits))
      return {401,
              json{{"error", "a new player needs a proof of work of " +
                                 std::to_string(options_.workBits) +
                                 " zero bits: send {\"work\": \"<nonce>\"}"},
                   {"workBits", options_.workBits}}
                  .dump(),
              0};
    if (auto refusal = OverLimit("create@" + std::string(client), options_.maxNewPlayersPerMinute,
                                 "new players in a minute from this address"))
      return *refusal;
    // Two requests with the same token can both get past Created; the store's answer then decides
    // between 201 and 200.
    const bool fresh = store_.AddPlayer(player);
    {
      std::lock_guard lock(createdMutex_);
      created_.insert(player);
    }
    return {fresh ? 201 : 200, json{{"player", player}, {"created", fresh}}.dump(), 0};
  } catch (const StoreError& e) {
    return Unavailable(e);
  }
}

Reply BoardService::Health() {
  try {
    store_.Ping();
    return {200, json{{"ok", true}, {"storage", store_.Describe()}}.dump(), 0};
  } catch (const StoreError& e) {
    return {503, json{{"ok", false}, {"storage", store_.Describe()}, {"error", e.what()}}.dump(),
            0};
  }
}

// Counts in fixed clock minutes, and the call itself counts even when it is refused. With a limit
// of 6 the sixth event passes and the seventh gets the 429.
std::optional<Reply> BoardService::OverLimit(const std::string& who, int64_t limit,
                                             const std::string& what) {
  const int64_t now = options_.clock();
  const int64_t minute = now / 60;
  if (store_.CountSubmission(who, minute) <= limit) return std::nullopt;
  Reply r = Error(429, "more than " + std::to_string(limit) + " " + what + "; wait and retry");
  // Seconds to the next full minute, from 1 to 60: at 125 the minute is 2, so the wait is 3 * 60 -
  // 125 = 55.
  r.retryAfter = (minute + 1) * 60 - now;
  return r;
}

// Only a yes is remembered: a no is asked again each time, since the player may be created in the
// meantime. The lock is not held during the store call, so a slow store does not hold up players
// already known.
bool BoardService::Created(const std::string& player) {
  {
    std::lock_guard lock(createdMutex_);
    if (created_.contains(player)) return true;
  }
  if (!store_.HasPlayer(player)) return false;
  std::lock_guard lock(createdMutex_);
  // Forgetting everyone loses nothing, as the store still knows them: each costs one more lookup.
  if (created_.size() >= kMaxRemembered) created_.clear();
  created_.insert(player);
  return true;
}

bool BoardService::VerifyReplay(std::string_view board, const SubmissionBody& s,
                                const std::string& player, std::string& replay, Reply& refused) {
  const int64_t claimed = s.score;
  if (!s.hasReplay) {
    refused = Error(422,
                    "a score must come with its run's replay (\"replay\": the replay file in "
                    "base64); this board ranks only what a re-play of the run earns");
    return false;
  }
  if (!ReplayVerifier::DecodeBase64(s.replay, replay)) {
    refused = Error(400, "\"replay\" must be the replay file in standard base64");
    return false;
  }
  const ReplayVerifier::Verdict v = options_.verifier->Verify(player, replay);
  // The verifier picks the status and the waiting time, and both go to the client as they are.
  if (v.status != 200) {
    refused = Error(v.status, v.error);
    refused.retryAfter = v.retryAfter;
    return false;
  }
  // This board comes from the verifier's verdict, so a run cannot be entered on another board by
  // changing the request path.
  if (v.board != board) {
    refused =
        Error(422, "the replay is of a run on the board \"" + v.board + "\", not on this one");
    return false;
  }
  // A replay counts only for whoever played it: one fetched from .../replay and sent again under
  // another token is somebody else's run.
  if (v.player.empty()) {
    refused = Error(422,
                    "the replay does not say who played it (recorded by an older build, or "
                    "where the board was kept on the device); only a run recorded by this "
                    "player for the shared board can be ranked");
    return false;
  }
  if (v.player != player) {
    refused =
        Error(403, "the replay was played by player " + v.player + ", not by this token's player " +
                       player + "; a score counts only with the player's own run");
    return false;
  }
  // The match must be exact, so a claim below the earned score is refused too. Once it holds,
  // Submit can store s.score as the earned one.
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
    // The size is read in a separate store call, so a score written in between can show in one and
    // not in the other. A board without entries still gives 200.
    return {200,
            json{{"board", board}, {"size", store_.Size(board)}, {"entries", std::move(entries)}}
                .dump(),
            0};
  } catch (const StoreError& e) {
    return Unavailable(e);
  }
}

// Player and Me check the board and the player before calling this; only `around` is checked here.
Reply BoardService::Lines(std::string_view board, std::string_view player,
                          std::string_view aroundText) {
  int64_t around = 0;
  if (!Count(aroundText, 2, 0, kMaxAround, around))
    return Error(400, "around must be a whole number from 0 to " + std::to_string(kMaxAround));
  try {
    json entries = json::array();
    for (const BoardEntry& e : store_.Around(board, player, around))
      entries.push_back(EntryJson(e));
    // No lines means that the player is not on the board, so this is a 404 where Top would answer
    // 200 with an empty list.
    if (entries.empty()) return Error(404, "this player has no score on this board yet");
    return {200,
            json{{"board", board},
                 {"size", store_.Size(board)},
                 {"player", player},
                 {"entries", std::move(entries)}}
                .dump(),
            0};
  } catch (const StoreError& e) {
    return Unavailable(e);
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
  // The id is derived from a checked token, so it needs no IsPlayerId test. Whether the player was
  // ever created is not asked here.
  return Lines(board, PlayerIdOf(token), around);
}

}  // namespace lbserver
