#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "BoardService.h"
#include "PlayerId.h"
#include "RedisProcess.h"
#include "RedisStore.h"
#include "SqliteStore.h"

namespace lbtest {

// The player token for a small number, "000...0<n in hex>".
inline std::string Token(int n) {
  char buf[33];
  std::snprintf(buf, sizeof buf, "%032x", n);
  return buf;
}
inline std::string Bearer(int n) {
  return "Bearer " + Token(n);
}

// A store of the test's engine ("sqlite" or "redis") and a service over it, with a clock the
// test moves. One redis-server for the whole program, emptied before each test.
class EngineTest : public ::testing::TestWithParam<std::string> {
 protected:
  static RedisProcess& Redis() {
    static RedisProcess redis;
    return redis;
  }

  void SetUp() override {
    if (GetParam() == "redis") {
      if (!Redis().available()) GTEST_SKIP() << Redis().why();
      Redis().Flush();
      store = std::make_unique<lbserver::RedisStore>("127.0.0.1", Redis().port());
    } else {
      char pattern[] = "/tmp/beatsweep-sqlite-XXXXXX";
      folder = ::mkdtemp(pattern);
      store = std::make_unique<lbserver::SqliteStore>(folder / "scores.sqlite");
    }
    lbserver::BoardService::Options options;
    options.clock = [this] { return now; };
    options.maxPerMinute = 6;
    service = std::make_unique<lbserver::BoardService>(*store, options);
  }

  void TearDown() override {
    service.reset();
    store.reset();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }

  // A submission of `score` by player `who`; every call gets a new id unless one is given.
  lbserver::BoardService::Reply Submit(int who, int64_t score, const std::string& name = "",
                                       const std::string& board = "b", double seconds = 3600,
                                       std::string id = "") {
    if (id.empty()) id = "s" + std::to_string(++nextId);
    Create(who);
    const nlohmann::json body{{"id", id},
                              {"name", name.empty() ? "Player " + std::to_string(who) : name},
                              {"score", score},
                              {"seconds", seconds}};
    return service->Submit(board, Bearer(who), body.dump());
  }

  // Marks player `who` created, as a paid proof of work would.
  void Create(int who) { store->AddPlayer(lbserver::PlayerIdOf(Token(who))); }

  // "name:score" of each line of the top, best first.
  std::vector<std::string> TopNames(const std::string& board = "b", int n = 10) {
    std::vector<std::string> out;
    for (const auto& e : store->Top(board, n))
      out.push_back(e.name + ":" + std::to_string(e.score));
    return out;
  }

  static nlohmann::json Json(const lbserver::BoardService::Reply& r) {
    return nlohmann::json::parse(r.body);
  }

  std::filesystem::path folder;
  std::unique_ptr<lbserver::ScoreStore> store;
  std::unique_ptr<lbserver::BoardService> service;
  int64_t now = 1'700'000'020;  // 40 s into a minute
  int nextId = 0;
};

}  // namespace lbtest
