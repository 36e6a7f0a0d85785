/*
 * Keeps boards, players, rate counts and replays in the tables of one SQLite file, over a single
 * connection. Each operation on an open store takes mutex_, then binds, steps and reads
 * short-lived Statement objects. Submit packs a score and a running sequence number into one
 * integer key; the board queries sort by that key and divide the score back out of it. FindLocked
 * works out ranks for Submit, Find and Around, which hold the mutex when they call it. SQLite
 * errors travel up as StoreError.
 */
#include "SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>

namespace lbserver {
namespace {

// The low 32 bits of a key belong to the sequence number and the score sits above them. Keys are
// stored in the file, so another span would misread existing rows.
constexpr int64_t kSeqSpan = int64_t{1} << 32;

// Subtracting seq makes the earlier of two equal scores the larger key. Score 120 at seq 3 gives
// 519691042812 and at seq 4 gives 519691042811, so the first stays ahead.
int64_t SortKey(int64_t score, int64_t seq) {
  return score * kSeqSpan + (kSeqSpan - 1 - seq);
}

// The low part is less than kSeqSpan, so integer division drops it: 519691042812 / 4294967296
// gives 120. This holds for scores from 0 up; division rounds a negative key towards zero and
// would lose the score.
int64_t ScoreOfKey(int64_t key) {
  return key / kSeqSpan;
}

}  // namespace

// A prepared statement that finalises itself; binds by position from 1.
class SqliteStore::Statement {
 public:
  // When preparing fails, SQLite leaves stmt_ null, so throwing from here, where the destructor
  // will not run, leaks no statement.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw StoreError(std::string("sqlite: preparing a query failed: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalise the same sqlite3_stmt a second time.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // SQLITE_TRANSIENT has SQLite copy the bytes during the call, so the view may end before Step
  // runs. Returning *this lets binds and the step be chained.
  Statement& Bind(int i, std::string_view text) {
    Check(
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // A view with a null data pointer binds as NULL, which the NOT NULL replay column refuses;
  // Submit calls this for non-empty replays.
  Statement& BindBlob(int i, std::string_view bytes) {
    Check(sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  // Columns count from 0, unlike binds. The pointer belongs to SQLite and dies with the next step,
  // hence the copy; a NULL or zero-length blob comes back as an empty string.
  std::string Blob(int col) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : "";
  }
  Statement& Bind(int i, int64_t value) {
    Check(sqlite3_bind_int64(stmt_, i, value));
    return *this;
  }
  // True while a row is there.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Anything but a row or the end throws, including a lock another process still holds when the
    // busy timeout runs out.
    throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::string Text(int col) const {
    // The text is fetched before its length, because fetching may convert the value and change its
    // byte count.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : "";
  }

 private:
  // sqlite3_errmsg describes the connection's latest call, so the message must be read before any
  // other call is made on db_.
  void Check(int rc) {
    if (rc != SQLITE_OK) throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

SqliteStore::SqliteStore(const std::filesystem::path& file) : file_(file) {
  if (sqlite3_open_v2(file.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open usually still returns a handle, which holds the message and must be closed.
    // The message is therefore copied first, and the close is done here because a throwing
    // constructor runs no destructor.
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError("cannot open the database \"" + file.string() + "\": " + why +
                     "; give a path in a writable folder with --db");
  }
  // Waits up to 5 seconds for a lock held by another process before a call fails.
  sqlite3_busy_timeout(db_, 5000);
  try {
    // Opening does not read the file yet, so a file that is no database is first noticed in this
    // block, and the handler below reports it.
    Exec("PRAGMA journal_mode=WAL");
    // With WAL, a power cut may lose the latest commits but does not corrupt the file.
    Exec("PRAGMA synchronous=NORMAL");
    Exec(
        "CREATE TABLE IF NOT EXISTS scores("
        "  board TEXT NOT NULL, player TEXT NOT NULL, name TEXT NOT NULL,"
        "  sortkey INTEGER NOT NULL, PRIMARY KEY(board, player)) WITHOUT ROWID");
    // Serves Top, both halves of Around and the rank count, which all fix the board and then walk
    // the keys in order.
    Exec("CREATE INDEX IF NOT EXISTS scores_order ON scores(board, sortkey)");
    // Every accepted submission once, by the client's id: what makes a retry harmless.
    Exec(
        "CREATE TABLE IF NOT EXISTS submissions("
        "  board TEXT NOT NULL, player TEXT NOT NULL, id TEXT NOT NULL, score INTEGER NOT NULL,"
        "  PRIMARY KEY(board, player, id)) WITHOUT ROWID");
    Exec(
        "CREATE TABLE IF NOT EXISTS rate("
        "  player TEXT NOT NULL, minute INTEGER NOT NULL, count INTEGER NOT NULL,"
        "  PRIMARY KEY(player, minute)) WITHOUT ROWID");
    // The clean-up in CountSubmission selects by minute alone, which the primary key, led by
    // player, cannot look up.
    Exec("CREATE INDEX IF NOT EXISTS rate_minute ON rate(minute)");
    Exec("CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    // Players per board, kept with every new line: count(*) would walk the whole board.
    Exec("CREATE TABLE IF NOT EXISTS boards(board TEXT PRIMARY KEY, size INTEGER NOT NULL)");
    // IGNORE keeps the stored count when an existing file is reopened. Starting again from 0 would
    // give new scores small sequence numbers and place them above older equal ones.
    Exec("INSERT OR IGNORE INTO counters VALUES('seq', 0)");
    // The verified replay of each best line.
    Exec(
        "CREATE TABLE IF NOT EXISTS replays(board TEXT NOT NULL, player TEXT NOT NULL,"
        "  replay BLOB NOT NULL, PRIMARY KEY(board, player)) WITHOUT ROWID");
    Exec("CREATE TABLE IF NOT EXISTS players(player TEXT PRIMARY KEY) WITHOUT ROWID");
  } catch (const StoreError& e) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError("cannot set up the database \"" + file.string() + "\" (" + e.what() +
                     "); is it a leaderboard database? Give another path with --db");
  }
}

// sqlite3_close refuses while statements are open; here each Statement is local to one method and
// is gone by now.
SqliteStore::~SqliteStore() {
  sqlite3_close(db_);
}

// Takes no lock itself: the constructor runs before the store is shared, and the other callers
// hold mutex_. The message is SQLite's allocation, so it is copied before being freed.
void SqliteStore::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string why = error ? error : "unknown error";
    sqlite3_free(error);
    throw StoreError("sqlite: " + why);
  }
}

std::string SqliteStore::Describe() const {
  return "sqlite " + file_.string();
}

// At minute 100 the rows before 99 are deleted and 99 and 100 stay. The upsert then inserts 1 or
// adds 1, and RETURNING hands back the new count without a second query.
int64_t SqliteStore::CountSubmission(std::string_view player, int64_t minute) {
  std::lock_guard lock(mutex_);
  // Minutes before the previous one can no longer refuse anything.
  Statement(db_, "DELETE FROM rate WHERE minute < ?").Bind(1, minute - 1).Step();
  Statement count(db_,
                  "INSERT INTO rate VALUES(?, ?, 1) ON CONFLICT(player, minute) DO UPDATE SET "
                  "count = count + 1 RETURNING count");
  count.Bind(1, player).Bind(2, minute);
  if (!count.Step()) throw StoreError("sqlite: counting a submission returned nothing");
  const int64_t n = count.Int(0);
  // Running to the end completes the statement, and with it the automatic transaction that stores
  // the count.
  while (count.Step()) {
  }
  return n;
}

bool SqliteStore::AddPlayer(std::string_view player) {
  std::lock_guard lock(mutex_);
  Statement(db_, "INSERT OR IGNORE INTO players VALUES(?)").Bind(1, player).Step();
  // An ignored insert changes no row, so 0 means the player existed. The mutex keeps another
  // thread's write from altering this count in between.
  return sqlite3_changes(db_) > 0;
}

bool SqliteStore::HasPlayer(std::string_view player) {
  std::lock_guard lock(mutex_);
  Statement find(db_, "SELECT 1 FROM players WHERE player = ?");
  find.Bind(1, player);
  return find.Step();
}

void SqliteStore::Ping() {
  std::lock_guard lock(mutex_);
  // A write lock taken and given back: the file is there and writable.
  Exec("BEGIN IMMEDIATE");
  // Nothing was written, so this just releases the lock; a transaction left open would make the
  // next BEGIN fail.
  Exec("COMMIT");
}

SubmitOutcome SqliteStore::Submit(const Submission& s) {
  std::lock_guard lock(mutex_);
  // Taking the write lock at once keeps other processes from changing the old score between
  // reading and replacing it. It stands before the try because a failed BEGIN leaves nothing to
  // roll back.
  Exec("BEGIN IMMEDIATE");
  try {
    SubmitOutcome out;
    {
      Statement seen(db_, "INSERT OR IGNORE INTO submissions VALUES(?, ?, ?, ?)");
      seen.Bind(1, s.board).Bind(2, s.player).Bind(3, s.submissionId).Bind(4, s.score).Step();
    }
    // The insert is ignored when board, player and id are all known, even if the score differs.
    // This must be read before another write resets the count.
    out.duplicate = sqlite3_changes(db_) == 0;
    if (!out.duplicate) {
      std::optional<int64_t> oldKey;
      {
        Statement old(db_, "SELECT sortkey FROM scores WHERE board = ? AND player = ?");
        old.Bind(1, s.board).Bind(2, s.player);
        if (old.Step()) oldKey = old.Int(0);
      }
      // An equal score takes the other branch and keeps its key, and so its place among equals.
      // With 120 stored, 121 gets a new key while 120 or 90 just updates the name.
      if (!oldKey || s.score > ScoreOfKey(*oldKey)) {
        Statement next(db_,
                       "UPDATE counters SET value = value + 1 WHERE name = 'seq' RETURNING value");
        if (!next.Step()) throw StoreError("sqlite: the sequence counter is missing");
        const int64_t seq = next.Int(0);
        while (next.Step()) {
        }
        Statement put(db_, "INSERT OR REPLACE INTO scores VALUES(?, ?, ?, ?)");
        put.Bind(1, s.board).Bind(2, s.player).Bind(3, s.name).Bind(4, SortKey(s.score, seq));
        put.Step();
        // A board's size grows with a player's first line there, not when a later best replaces
        // it.
        if (!oldKey) {
          Statement grow(db_,
                         "INSERT INTO boards VALUES(?, 1) ON CONFLICT(board) DO UPDATE SET "
                         "size = size + 1");
          grow.Bind(1, s.board).Step();
        }
        out.improved = true;
        if (!s.replay.empty()) {
          Statement keep(db_, "INSERT OR REPLACE INTO replays VALUES(?, ?, ?)");
          keep.Bind(1, s.board).Bind(2, s.player).BindBlob(3, s.replay).Step();
        }
      } else {
        Statement rename(db_, "UPDATE scores SET name = ? WHERE board = ? AND player = ?");
        rename.Bind(1, s.name).Bind(2, s.board).Bind(3, s.player).Step();
      }
    }
    Exec("COMMIT");
    // Runs for duplicates too, so a retry still learns its best and rank. Find would deadlock
    // here, as mutex_ is already held and is not recursive.
    if (auto line = FindLocked(s.board, s.player, nullptr)) {
      out.best = line->score;
      out.rank = line->rank;
    }
    return out;
  } catch (...) {
    // If the lookup after COMMIT threw, no transaction is open, this fails unnoticed and the score
    // stays recorded. A retry with the same id then counts as a duplicate.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Ranks follow from the position: the list's size before each push, plus 1. SQLite takes a
// negative LIMIT as no limit, so a negative n would return the whole board.
std::vector<BoardEntry> SqliteStore::Top(std::string_view board, int64_t n) {
  std::lock_guard lock(mutex_);
  Statement q(db_,
              "SELECT player, name, sortkey FROM scores WHERE board = ? "
              "ORDER BY sortkey DESC LIMIT ?");
  q.Bind(1, board).Bind(2, n);
  std::vector<BoardEntry> out;
  while (q.Step())
    out.push_back(
        {static_cast<int64_t>(out.size()) + 1, q.Text(0), q.Text(1), ScoreOfKey(q.Int(2))});
  return out;
}

// The caller must hold mutex_. The rank is the number of larger keys plus 1, so three keys above
// give rank 4; differing sequence numbers keep equal scores from sharing a rank. keyOut may be
// null and is left untouched when the player has no line.
std::optional<BoardEntry> SqliteStore::FindLocked(std::string_view board, std::string_view player,
                                                  int64_t* keyOut) {
  Statement q(db_, "SELECT name, sortkey FROM scores WHERE board = ? AND player = ?");
  q.Bind(1, board).Bind(2, player);
  if (!q.Step()) return std::nullopt;
  BoardEntry e{0, std::string(player), q.Text(0), ScoreOfKey(q.Int(1))};
  const int64_t key = q.Int(1);
  if (keyOut) *keyOut = key;
  Statement above(db_, "SELECT count(*) FROM scores WHERE board = ? AND sortkey > ?");
  above.Bind(1, board).Bind(2, key);
  above.Step();
  e.rank = above.Int(0) + 1;
  return e;
}

std::optional<BoardEntry> SqliteStore::Find(std::string_view board, std::string_view player) {
  std::lock_guard lock(mutex_);
  return FindLocked(board, player, nullptr);
}

std::vector<BoardEntry> SqliteStore::Around(std::string_view board, std::string_view player,
                                            int64_t k) {
  std::lock_guard lock(mutex_);
  int64_t key = 0;
  const std::optional<BoardEntry> self = FindLocked(board, player, &key);
  if (!self) return {};
  std::vector<BoardEntry> out;
  {
    // Ascending order makes LIMIT keep the nearest lines above; descending would return the top of
    // the board. For rank 5 and k = 2 the rows arrive as ranks 4 and 3, and the reverse puts them
    // best first.
    Statement q(db_,
                "SELECT player, name, sortkey FROM scores WHERE board = ? AND sortkey > ? "
                "ORDER BY sortkey ASC LIMIT ?");
    q.Bind(1, board).Bind(2, key).Bind(3, k);
    while (q.Step())
      out.push_back({self->rank - static_cast<int64_t>(out.size()) - 1, q.Text(0), q.Text(1),
                     ScoreOfKey(q.Int(2))});
    std::reverse(out.begin(), out.end());
  }
  out.push_back(*self);
  Statement q(db_,
              "SELECT player, name, sortkey FROM scores WHERE board = ? AND sortkey < ? "
              "ORDER BY sortkey DESC LIMIT ?");
  q.Bind(1, board).Bind(2, key).Bind(3, k);
  for (int64_t i = 1; q.Step(); ++i)
    out.push_back({self->rank + i, q.Text(0), q.Text(1), ScoreOfKey(q.Int(2))});
  return out;
}

// Reads the counter that Submit maintains in the same transaction as the new line; a board without
// a row has size 0.
int64_t SqliteStore::Size(std::string_view board) {
  std::lock_guard lock(mutex_);
  Statement q(db_, "SELECT size FROM boards WHERE board = ?");
  q.Bind(1, board);
  return q.Step() ? q.Int(0) : 0;
}

std::optional<std::string> SqliteStore::BestReplay(std::string_view board,
                                                   std::string_view player) {
  std::lock_guard lock(mutex_);
  Statement q(db_, "SELECT replay FROM replays WHERE board = ? AND player = ?");
  q.Bind(1, board).Bind(2, player);
  if (!q.Step()) return std::nullopt;
  return q.Blob(0);
}

}  // namespace lbserver
