/*
 * Re-plays a recorded game and reports what it earned as JSON, for the service or for a person at
 * a terminal. CheckReplayBytes does the work: it decodes, applies the limits, runs the check and
 * builds the answer. RunReplayWorker calls it in a loop, reading requests from descriptor 0 and
 * writing answers to 1, each as four length bytes, lowest first, and then the body.
 * RunVerifyCommand calls it once on a file and turns the answer into text and an exit code.
 */
#include "ReplayWorker.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/run/Replay.h"
#include "app/run/ReplayCheck.h"
#include "app/run/ReplayPlayer.h"
#include "engine/Log.h"
#include "platform/SafeFile.h"

namespace lbserver {
namespace {

using json = nlohmann::json;

std::string Refusal(int status, const std::string& why) {
  return json{{"status", status}, {"error", why}}.dump();
}

// Has no deadline, as a worker sits here idle between jobs; the time bound is kept by the service.
bool ReadExactly(int fd, char* p, size_t n) {
  while (n > 0) {
    const ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool WriteExactly(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// "--name VALUE" among the arguments, or `fallback`.
double Number(int argc, char** argv, const char* name, double fallback) {
  // Starts at 2, past the program and the command word, and stops one short of the end so that a
  // name always has a value after it. The first match wins.
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::strtod(argv[i + 1], nullptr);
  return fallback;
}

}  // namespace

std::string CheckReplayBytes(std::string_view bytes, double maxGameSeconds, double maxWallSeconds) {
  auto replay = std::make_unique<Replay>();
  if (const std::string why = Replay::Decode(bytes, *replay); !why.empty()) {
    // rfind from position 0 tests for a prefix. The status hangs on the wording of Decode's
    // messages: rewording either one there turns its 413 or 422 into a 400.
    const bool large = why.rfind("too large", 0) == 0;
    const bool version = why.rfind("a replay of format version", 0) == 0;
    return Refusal(large ? 413 : version ? 422 : 400, "the replay cannot be read: " + why);
  }
  if (const std::string why = ReplayPlayer::Unplayable(*replay); !why.empty())
    return Refusal(422, "this service cannot verify the replay: " + why);
  const double seconds = replay->Seconds();
  // Judged from the recording's own length, before any time is spent on simulating it.
  if (seconds > maxGameSeconds)
    return Refusal(422, "the replay is " + std::to_string(static_cast<int64_t>(seconds)) +
                            " s of play, over the " +
                            std::to_string(static_cast<int64_t>(maxGameSeconds)) +
                            " s a verified run may last");
  // The game's log lines of one re-play are nobody's business but the re-play's.
  engine::Log::BeginCapture();
  ReplayCheck::ResetProcess();
  // Copied now because the replay is moved into Check, while the answer needs both afterwards.
  const std::string board = replay->board;
  const std::string player = replay->playerId;
  const ReplayVerdict v = ReplayCheck::Check(std::move(replay), maxWallSeconds);
  ReplayCheck::ResetProcess();
  engine::Log::EndCapture();
  // A refused replay also carries its score, and its summary if it was played, so readers must go
  // by the status.
  json out{
      {"status", v.matches ? 200 : 422}, {"score", v.score}, {"board", board}, {"player", player}};
  if (v.played) out["summary"] = json::parse(v.summary.ToJson());
  if (!v.matches) out["error"] = "the replay is refused: " + v.problem;
  return out.dump();
}

int RunReplayWorker(int argc, char** argv) {
  const double maxGame = Number(argc, argv, "--max-game-seconds", 4 * 3600.0);
  const double maxWall = Number(argc, argv, "--max-seconds", 5.0);
  for (;;) {
    char header[4];
    if (!ReadExactly(0, header, 4)) return 0;  // the service closed our socket
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
      n |= static_cast<uint32_t>(static_cast<unsigned char>(header[i])) << (8 * i);
    // Tested before the buffer is allocated. Leaving closes the socket, which the service sees as
    // a stopped worker.
    if (n > (64u << 20)) return 1;
    std::string bytes(n, '\0');
    if (!ReadExactly(0, bytes.data(), n)) return 0;
    const std::string answer = CheckReplayBytes(bytes, maxGame, maxWall);
    char size[4];
    const auto m = static_cast<uint32_t>(answer.size());
    for (int i = 0; i < 4; ++i) size[i] = static_cast<char>(m >> (8 * i));
    // Descriptor 1 carries the answers, so anything else printed to standard output in this
    // process would be read as part of a length or body.
    if (!WriteExactly(1, size, 4) || !WriteExactly(1, answer.data(), answer.size())) return 0;
  }
}

// Exit codes: 0 for a verified replay, 1 for a refused one, 2 for wrong usage or a file that
// cannot be read or decoded.
int RunVerifyCommand(int argc, char** argv) {
  if (argc != 3 || argv[2][0] == '-') {
    std::fprintf(stderr, "usage: beatsweep-leaderboard verify FILE\n");
    return 2;
  }
  std::string bytes;
  if (const int err = platform::safe_file::ReadWhole(argv[2], bytes, 64 << 20); err != 0) {
    std::fprintf(stderr, "beatsweep-leaderboard: %s cannot be read: %s\n",
                 platform::safe_file::Quoted(argv[2]).c_str(),
                 platform::safe_file::ReadProblem(err, 64 << 20).c_str());
    return 2;
  }
  // Allows 1e9 s of play here, not the worker's default of four hours.
  const json verdict = json::parse(CheckReplayBytes(bytes, 1e9, 0));
  const int status = verdict["status"].get<int>();
  if (verdict.contains("summary")) std::printf("%s\n", verdict["summary"].dump(2).c_str());
  if (status == 200) {
    std::printf("verified: the replay earns %lld\n",
                static_cast<long long>(verdict["score"].get<int64_t>()));
    return 0;
  }
  std::printf("refused (%d): %s\n", status, verdict["error"].get<std::string>().c_str());
  // 400 and 413 mean the bytes never became a replay, so they share the code of an unreadable
  // file.
  return status == 400 || status == 413 ? 2 : 1;
}

}  // namespace lbserver
