#pragma once

#include <string>
#include <string_view>

// The game's side of replay verification, in the service's executable only (it links the
// game's engine, game and scenes libraries; the rest of the service does not).
namespace lbserver {

// Decodes and re-plays `bytes` in this process and answers as JSON:
//   {"status": 200, "score": 2061, "summary": {...}}                         verified
//   {"status": 400 | 413 | 422, "error": "<what is wrong>", ...}              refused
// 400: not a replay or damaged; 422: another version, longer than `maxGameSeconds` of game
// time, a re-play past `maxWallSeconds`, or one that does not earn what the replay claims.
std::string CheckReplayBytes(std::string_view bytes, double maxGameSeconds, double maxWallSeconds);

// `beatsweep-leaderboard replay-worker [--max-game-seconds S] [--max-seconds S]`: reads
// length-prefixed replays on standard input and writes length-prefixed verdicts on standard
// output until its input ends (ReplayVerifier's worker).
int RunReplayWorker(int argc, char** argv);

// `beatsweep-leaderboard verify FILE`: re-plays FILE and prints the re-played score and the
// summary. Exit status 0 when it earns what it claims, 1 when not, 2 when it cannot be read.
int RunVerifyCommand(int argc, char** argv);

}  // namespace lbserver
