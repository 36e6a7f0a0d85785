/*
 * Turns one parsed HTTP request into one call on BoardService, or into a JSON error reply. Route
 * cuts the target at '?', percent-decodes the path and matches it against fixed prefixes and
 * suffixes; what lies between them becomes the board and player ids. Query values are decoded
 * separately, and just for the routes that take one. Nothing here keeps state between calls.
 */
#include "HttpRoutes.h"

#include <nlohmann/json.hpp>

namespace lbserver {
namespace {

using Reply = BoardService::Reply;

Reply Error(int status, const std::string& why) {
  return {status, nlohmann::json{{"error", why}}.dump(), 0};
}

// Gives -1 for anything but a hex digit, which PercentDecode takes as a broken escape.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of `key` in a query string ("n=5&around=2"), decoded; "" when absent.
std::string Param(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const size_t eq = pair.find('=');
    // The key is compared as sent, without decoding, and a pair with no '=' is passed over: for
    // "n&n=5" the value is "5". The first match wins.
    if (pair.substr(0, eq) == key && eq != std::string_view::npos) {
      std::string value;
      // A broken escape gives "?" and not "", so the service can tell it from an absent key.
      return PercentDecode(pair.substr(eq + 1), value) ? value : std::string("?");
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

// The strict size test keeps `head` from being empty: "/top" alone does not match, so no route
// gets an empty board this way. `head` is written only on a match and views the same characters as
// `s`.
bool EndsWith(std::string_view s, std::string_view tail, std::string_view& head) {
  if (s.size() <= tail.size() || !s.ends_with(tail)) return false;
  head = s.substr(0, s.size() - tail.size());
  return true;
}

}  // namespace

bool PercentDecode(std::string_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    const int hi = i + 1 < in.size() ? Hex(in[i + 1]) : -1;
    const int lo = i + 2 < in.size() ? Hex(in[i + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    // For "%41" this is 4 * 16 + 1 = 65, 'A'.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

Reply Route(BoardService& service, const RouteRequest& r) {
  const std::string_view target = r.target;
  const size_t q = target.find('?');
  const std::string_view query = q == std::string_view::npos ? "" : target.substr(q + 1);
  std::string path;
  // The cut at '?' comes before decoding, so a "%3F" in a board id stays part of the path.
  if (!PercentDecode(target.substr(0, q), path))
    return Error(400, "the path holds a broken %-escape");
  const bool get = r.method == "GET";
  const bool post = r.method == "POST";
  const auto wrongMethod = [](const char* want) {
    Reply reply = Error(405, std::string("this path takes ") + want);
    return reply;
  };

  if (path == "/health") return get ? service.Health() : wrongMethod("GET");
  if (path == "/v1/players")
    return post ? service.CreatePlayer(r.authorization, r.body, r.client) : wrongMethod("POST");

  constexpr std::string_view kBoards = "/v1/boards/";
  if (path.starts_with(kBoards)) {
    // The ids cut from `rest` are views into `path`, so `path` must outlive the service call.
    const std::string_view rest = std::string_view(path).substr(kBoards.size());
    std::string_view board;
    if (EndsWith(rest, "/scores", board))
      return post ? service.Submit(board, r.authorization, r.body, r.client) : wrongMethod("POST");
    if (EndsWith(rest, "/top", board))
      return get ? service.Top(board, Param(query, "n")) : wrongMethod("GET");
    if (std::string_view player; EndsWith(rest, "/replay", player)) {
      // .../players/<player>/replay: the verified replay of the player's best line.
      if (const size_t players = player.rfind("/players/");
          players != std::string_view::npos && players > 0 &&
          player.find('/', players + 9) == std::string_view::npos && players + 9 < player.size())
        return get ? service.PlayerReplay(player.substr(0, players), player.substr(players + 9))
                   : wrongMethod("GET");
    }
    // Searching from the right lets a board id hold "/players/" itself. In "a/b/players/p1" the
    // match is at 3, so the board is "a/b" and the player starts at 3 + 9 = 12, 9 being the length
    // of "/players/".
    if (const size_t players = rest.rfind("/players/");
        players != std::string_view::npos && players > 0 &&
        rest.find('/', players + 9) == std::string_view::npos && players + 9 < rest.size())
      return get ? service.Player(rest.substr(0, players), rest.substr(players + 9),
                                  Param(query, "around"))
                 : wrongMethod("GET");
    // Tried after the player form, so "b/players/me" asks for the player "me" on board "b".
    if (EndsWith(rest, "/me", board))
      return get ? service.Me(board, r.authorization, Param(query, "around")) : wrongMethod("GET");
  }
  return Error(404,
               "no such route; the routes are POST /v1/players, POST /v1/boards/<board>/scores, "
               "GET /v1/boards/<board>/top, /players/<player>, /players/<player>/replay, /me "
               "and GET /health");
}

}  // namespace lbserver
