#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lbserver {

// One line of a board: 1-based rank, the player's public id, the name they gave with their
// latest submission to this board, and their best score on it.
struct BoardEntry {
  int64_t rank = 0;
  std::string player;
  std::string name;
  int64_t score = 0;
  bool operator==(const BoardEntry&) const = default;
};

// A submission that passed every check of the service: the store only records it.
struct Submission {
  std::string board;
  std::string player;
  std::string name;
  // The client's id for this submission; a second submission with the same id from the same
  // player to the same board is a retry and changes nothing.
  std::string submissionId;
  int64_t score = 0;
  // The run's replay as verified (empty: none). Kept with the line when the score becomes the
  // player's new best, so that others can watch it.
  std::string replay;
};

struct SubmitOutcome {
  bool duplicate = false;  // the id was seen before: nothing changed
  bool improved = false;   // the score became the player's new best on the board
  int64_t best = 0;        // the player's best on the board after this submission
  int64_t rank = 0;        // and its rank
};

// The storage was unreachable or failed; the service answers 503 and the client retries.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where boards are kept. Every engine keeps the same order: a higher score first, and of equal
// scores the one that was reached earlier first (a player's place among equals is set when
// they first reach that score, and does not move when they submit it again). Each player has
// one line per board, holding their best. Safe to call from several threads at once.
// Every operation may throw StoreError.
class ScoreStore {
 public:
  virtual ~ScoreStore() = default;

  // "sqlite scores.sqlite", "redis 127.0.0.1:6379": for the start-up line.
  virtual std::string Describe() const = 0;

  // Counts one event of `who` in the wall-clock minute `minute` (seconds / 60) and returns how
  // many it had in that minute, this one included. `who` is a player's id for their
  // submissions, or "submit@<address>" / "create@<address>" for a client address's.
  virtual int64_t CountSubmission(std::string_view who, int64_t minute) = 0;
  // Records that `player` was created (it paid its proof of work); true when it was new.
  virtual bool AddPlayer(std::string_view player) = 0;
  // Whether `player` was created.
  virtual bool HasPlayer(std::string_view player) = 0;
  // Throws StoreError unless the storage answers and takes writes now.
  virtual void Ping() = 0;
  // Records a submission (see Submission and SubmitOutcome). The name is stored even when the
  // score is not a new best: the name shown is the one of the latest submission.
  virtual SubmitOutcome Submit(const Submission& submission) = 0;

  // The best `n` lines of a board, best first; empty for a board nobody submitted to.
  virtual std::vector<BoardEntry> Top(std::string_view board, int64_t n) = 0;
  // The player's line, or nothing when they have no score on the board.
  virtual std::optional<BoardEntry> Find(std::string_view board, std::string_view player) = 0;
  // Up to `k` lines above the player's, theirs, and up to `k` below, best first; empty when
  // they have no score on the board.
  virtual std::vector<BoardEntry> Around(std::string_view board, std::string_view player,
                                         int64_t k) = 0;
  // How many players have a score on the board.
  virtual int64_t Size(std::string_view board) = 0;
  // The replay kept with the player's best line, or nothing when there is none.
  virtual std::optional<std::string> BestReplay(std::string_view board,
                                                std::string_view player) = 0;
};

}  // namespace lbserver
