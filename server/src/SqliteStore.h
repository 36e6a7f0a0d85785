#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "ScoreStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lbserver {

// Boards in one SQLite file: the embedded default, so that a fresh machine serves at once.
//
// Order: each line carries one 64-bit sort key, score × 2^32 + (2^32 − 1 − seq), where seq
// counts the improvements on the whole file (1, 2, 3...). A higher score always wins; of equal
// scores the smaller seq, the earlier one, has the larger key. Worked: score 500 reached as
// improvement 7 has key 500 × 4294967296 + 4294967288 = 2151778615288. Scores are 0..2^31−1
// and seq stays below 2^32, so the key fits a signed 64-bit integer.
//
// A rank is 1 + the number of keys above the player's on the board: an index range count,
// which costs time in proportion to the rank (see the load benchmark for the figures).
// One connection, serialised by a mutex; WAL journal so readers in other processes do not block.
class SqliteStore : public ScoreStore {
 public:
  // Opens or creates the file and its tables. Throws StoreError naming the file and the cause.
  explicit SqliteStore(const std::filesystem::path& file);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  std::string Describe() const override;
  int64_t CountSubmission(std::string_view player, int64_t minute) override;
  SubmitOutcome Submit(const Submission& submission) override;
  bool AddPlayer(std::string_view player) override;
  bool HasPlayer(std::string_view player) override;
  void Ping() override;
  std::vector<BoardEntry> Top(std::string_view board, int64_t n) override;
  std::optional<BoardEntry> Find(std::string_view board, std::string_view player) override;
  std::vector<BoardEntry> Around(std::string_view board, std::string_view player,
                                 int64_t k) override;
  int64_t Size(std::string_view board) override;
  std::optional<std::string> BestReplay(std::string_view board, std::string_view player) override;

 private:
  class Statement;
  void Exec(const char* sql);
  std::optional<BoardEntry> FindLocked(std::string_view board, std::string_view player,
                                       int64_t* key);

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
};

}  // namespace lbserver
