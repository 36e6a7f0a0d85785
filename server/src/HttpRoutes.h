#pragma once

#include <string>

#include "BoardService.h"

namespace lbserver {

// One request as the HTTP front read it, before any routing.
struct RouteRequest {
  std::string method;
  std::string target;  // the path and query as sent, still percent-encoded
  std::string authorization;
  std::string body;
  std::string client;  // the client's address (the peer's, or a trusted proxy's word for it)
};

// Which of the service's calls a request is, and that call's answer:
//   POST /v1/players                  BoardService::CreatePlayer
//   POST /v1/boards/<board>/scores    BoardService::Submit
//   GET  /v1/boards/<board>/top       ?n=
//   GET  /v1/boards/<board>/players/<player>   ?around=
//   GET  /v1/boards/<board>/me        ?around=
//   GET  /health
// The path is percent-decoded before it is split, so a board id may hold '/' (sent as %2F):
// the board is everything between "/v1/boards/" and the last fixed part. Anything else gets a
// 404 (or 405 for a known path with the wrong method) naming the routes.
BoardService::Reply Route(BoardService& service, const RouteRequest& request);

// "%41b+c" -> "Ab+c"; false for a broken escape ("%4", "%zz").
bool PercentDecode(std::string_view in, std::string& out);

}  // namespace lbserver
