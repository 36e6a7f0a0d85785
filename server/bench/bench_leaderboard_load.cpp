// Load on the service's rules and storage, per engine: submissions and top-10 reads a second,
// and a player's rank, on a board of 1 thousand and of 1 million scores. Run from a Release
// build; Redis figures need redis-server (started here on a free port).
//
//   bench_leaderboard_load --benchmark_min_time=0.5
#include <benchmark/benchmark.h>
#include <hiredis/hiredis.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "BoardService.h"
#include "PlayerId.h"
#include "RedisFill.h"
#include "RedisProcess.h"
#include "RedisStore.h"
#include "SqliteStore.h"

namespace {

// One board per size, so both sizes live side by side in one redis-server.
std::string Board(int64_t n) {
  return "load-" + std::to_string(n);
}

std::string Token(int64_t n) {
  char buf[33];
  std::snprintf(buf, sizeof buf, "%032llx", static_cast<unsigned long long>(n));
  return buf;
}

// Players 1..n with scores 1..n, written straight into the engine's layout in bulk (through the
// service this would take minutes for a million).
void FillSqlite(const std::filesystem::path& file, int64_t n) {
  const std::string board = Board(n);
  { lbserver::SqliteStore create(file); }
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* put = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO scores VALUES(?, ?, 'Filler', ?)", -1, &put, nullptr);
  for (int64_t i = 1; i <= n; ++i) {
    sqlite3_bind_text(put, 1, board.c_str(), -1, SQLITE_STATIC);
    const std::string player = lbserver::PlayerIdOf(Token(i));
    sqlite3_bind_text(put, 2, player.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(put, 3, i * (int64_t{1} << 32) + ((int64_t{1} << 32) - 1 - i));
    sqlite3_step(put);
    sqlite3_reset(put);
  }
  sqlite3_finalize(put);
  char sql[160];
  std::snprintf(sql, sizeof sql,
                "UPDATE counters SET value = %lld; INSERT INTO boards VALUES('%s', %lld)",
                static_cast<long long>(n), board.c_str(), static_cast<long long>(n));
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

struct Setup {
  std::unique_ptr<lbserver::ScoreStore> store;
  std::unique_ptr<lbserver::BoardService> service;
};

lbtest::RedisProcess* Redis() {
  static lbtest::RedisProcess redis;
  return redis.available() ? &redis : nullptr;
}

// One filled board per engine and size, made once.
Setup* Get(bool redis, int64_t n) {
  static std::map<std::pair<bool, int64_t>, Setup> setups;
  auto& s = setups[{redis, n}];
  if (s.store) return &s;
  if (redis) {
    if (!Redis()) return nullptr;
    lbtest::RedisProcess* r = Redis();
    lbbench::FillRedis(r->port(), Board(n), n);
    s.store = std::make_unique<lbserver::RedisStore>("127.0.0.1", r->port());
  } else {
    const auto file = std::filesystem::temp_directory_path() /
                      ("beatsweep-bench-" + std::to_string(n) + ".sqlite");
    std::filesystem::remove(file);
    FillSqlite(file, n);
    s.store = std::make_unique<lbserver::SqliteStore>(file);
  }
  lbserver::BoardService::Options options;
  options.maxPerMinute = 1'000'000'000;
  s.service = std::make_unique<lbserver::BoardService>(*s.store, options);
  return &s;
}

Setup* For(benchmark::State& state) {
  Setup* s = Get(state.range(0) == 1, state.range(1));
  if (!s) state.SkipWithError("redis-server is not installed");
  return s;
}

void BM_Submit(benchmark::State& state) {
  Setup* s = For(state);
  if (!s) return;
  int64_t i = 0;
  for (auto _ : state) {
    ++i;
    const nlohmann::json body{{"id", "b" + std::to_string(i)},
                              {"name", "Bench"},
                              {"score", (i * 7919) % 20000},
                              {"seconds", 3600}};
    const auto r = s->service->Submit(Board(state.range(1)),
                                      "Bearer " + Token(10'000'000 + i % 5000), body.dump());
    if (r.status != 200) state.SkipWithError(r.body.c_str());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Top10(benchmark::State& state) {
  Setup* s = For(state);
  if (!s) return;
  const std::string board = Board(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(s->service->Top(board, "10"));
  state.SetItemsProcessed(state.iterations());
}

// The rank of a player in the middle of the board, with 2 lines either side.
void BM_RankMiddle(benchmark::State& state) {
  Setup* s = For(state);
  if (!s) return;
  const std::string auth = "Bearer " + Token(state.range(1) / 2);
  const std::string board = Board(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(s->service->Me(board, auth, "2"));
  state.SetItemsProcessed(state.iterations());
}

// {engine: 0 sqlite, 1 redis} x {players on the board}.
BENCHMARK(BM_Submit)->ArgsProduct({{0, 1}, {1000, 1000000}})->ArgNames({"redis", "board"});
BENCHMARK(BM_Top10)->ArgsProduct({{0, 1}, {1000, 1000000}})->ArgNames({"redis", "board"});
BENCHMARK(BM_RankMiddle)->ArgsProduct({{0, 1}, {1000, 1000000}})->ArgNames({"redis", "board"});

}  // namespace
BENCHMARK_MAIN();
