/*
 * Checks the leaderboard service's rules by calling it in process and comparing status codes, JSON
 * answers and what the store then holds. The EngineTest cases run once against SQLite and once
 * against Redis, so both must rank, refuse and deduplicate alike. They share the fixture's
 * service, its store and a hand-set clock, now, which stands still until a test moves it; added
 * submissions therefore count against the same minute. The plain tests cover the score cap, the id
 * hash and how the Redis store starts and fails.
 */
#include <gtest/gtest.h>

#include "PlayerId.h"
#include "ScoreCap.h"
#include "ServerFixture.h"
#include "platform/leaderboard/ProofOfWork.h"

namespace lbtest {
namespace {

using lbserver::MaxScore;
using lbserver::PlayerIdOf;

TEST(ScoreCapTest, FollowsTheGamesPointsRule) {
  // One hit at time 0 is worth at most 50; the 51st hit (combo 101) is the first doubled one.
  EXPECT_EQ(MaxScore(0, 60), 50);
  // At 60 hits a minute, 49 seconds leave room for 49 hits after the one at time 0, so 50 * 50 =
  // 2500.
  EXPECT_EQ(MaxScore(49, 60), 50 * 50);        // 50 hits, all single
  EXPECT_EQ(MaxScore(50, 60), 50 * 50 + 100);  // the 51st hit doubles
  // 60 seconds at 180 a minute give 181 hits. The sum fits a step up after each 50 hits: 50 * 50 +
  // 50 * 100 + 50 * 150 + 31 * 200 = 2500 + 5000 + 7500 + 6200 = 21200.
  EXPECT_EQ(MaxScore(60, 180), 21200);         // the worked number in ScoreCap.h
  EXPECT_EQ(MaxScore(-1, 180), 0);
  // The huge time has to be clamped rather than converted: the result stops at the largest signed
  // 32-bit value instead of wrapping.
  EXPECT_EQ(MaxScore(1e12, 180), 2147483647);  // never beyond what a score can hold
}

// Stores keep players under this id and the game derives the same one by itself, so a changed hash
// would cut existing players off from their scores. The literal makes such a change fail here.
TEST(PlayerIdTest, IsAPinnedHashOfTheToken) {
  EXPECT_EQ(PlayerIdOf(std::string(32, '0')), "13efb34a9310ec05");
  EXPECT_NE(PlayerIdOf(Token(1)), PlayerIdOf(Token(2)));
}

TEST_P(EngineTest, RanksHigherFirstAndOfEqualScoresTheEarlier) {
  ASSERT_EQ(Submit(1, 100, "Ada").status, 200);
  ASSERT_EQ(Submit(2, 200, "Bea").status, 200);
  ASSERT_EQ(Submit(3, 100, "Cyd").status, 200);
  ASSERT_EQ(Submit(4, 150, "Dee").status, 200);
  // Ada and Cyd both have 100. Ada submitted first, so she stays above Cyd although the clock has
  // not moved between the two.
  EXPECT_EQ(TopNames(), (std::vector<std::string>{"Bea:200", "Dee:150", "Ada:100", "Cyd:100"}));

  // Ada sending 100 again, or less, keeps her place; the name of her latest submission shows.
  const auto again = Json(Submit(1, 100, "Ada Again"));
  EXPECT_FALSE(again["improved"]);
  EXPECT_EQ(again["rank"], 3);
  // The answer reports the best score kept, 100, not the 90 just sent. This submission also puts
  // the name back to "Ada", which the next check relies on.
  EXPECT_EQ(Json(Submit(1, 90, "Ada"))["best"], 100);
  EXPECT_EQ(TopNames()[2], "Ada:100");

  // Cyd reaching 150 later ranks below Dee, who was there first; Ada's 250 goes to the top.
  EXPECT_EQ(Json(Submit(3, 150, "Cyd"))["rank"], 3);
  // This is player 1's fourth submission within one minute; the limit is six, so there is little
  // room to add more here without moving now.
  const auto top = Json(Submit(1, 250, "Ada"));
  EXPECT_TRUE(top["improved"]);
  EXPECT_EQ(top["rank"], 1);
  EXPECT_EQ(top["player"], PlayerIdOf(Token(1)));
  EXPECT_EQ(TopNames(), (std::vector<std::string>{"Ada:250", "Bea:200", "Dee:150", "Cyd:150"}));
  // Eight submissions were accepted from four players, and a board holds one line per player.
  EXPECT_EQ(store->Size("b"), 4);
}

TEST_P(EngineTest, TopNAndTheLinesAroundAPlayer) {
  // Players 1..25 score 10, 20, ... 250: player p has rank 26 - p.
  for (int p = 1; p <= 25; ++p) {
    now += 60;  // keep clear of the rate limit
    ASSERT_EQ(Submit(p, p * 10).status, 200);
  }
  // Scores fall by 10 per rank, so the tenth entry has (26 - 10) * 10 = 160.
  const auto top = Json(service->Top("b", "10"));
  ASSERT_EQ(top["entries"].size(), 10u);
  EXPECT_EQ(top["size"], 25);
  EXPECT_EQ(top["entries"][0]["score"], 250);
  EXPECT_EQ(top["entries"][9]["rank"], 10);
  EXPECT_EQ(top["entries"][9]["score"], 160);
  EXPECT_EQ(Json(service->Top("b", ""))["entries"].size(), 10u);  // 10 by default

  // The window reaches around lines to each side of the player and is cut off at the ends of the
  // board, not shifted to stay full. Player 14 has rank 12, so 2 gives 10 to 14; player 25 has
  // rank 1, so 2 gives only 1 to 3; 0 gives the player's own line alone.
  struct Case {
    int player;
    const char* around;
    std::vector<int64_t> ranks;
  };
  for (const Case& c : {Case{14, "2", {10, 11, 12, 13, 14}}, Case{25, "2", {1, 2, 3}},
                        Case{1, "3", {22, 23, 24, 25}}, Case{14, "0", {12}}}) {
    SCOPED_TRACE(c.player);
    const auto lines = Json(service->Player("b", PlayerIdOf(Token(c.player)), c.around));
    std::vector<int64_t> ranks;
    for (const auto& e : lines["entries"]) {
      ranks.push_back(e["rank"]);
      EXPECT_EQ(e["score"], (26 - e["rank"].get<int64_t>()) * 10);  // rank and score agree
    }
    EXPECT_EQ(ranks, c.ranks);
  }
  const auto me = Json(service->Me("b", Bearer(14), "1"));
  EXPECT_EQ(me["player"], PlayerIdOf(Token(14)));
  // With one line to each side the entries are ranks 11, 12 and 13, so index 1 is the player.
  EXPECT_EQ(me["entries"][1]["name"], "Player 14");

  // A player without a line on the board is a 404, while a board nobody has submitted to is an
  // empty list with status 200.
  EXPECT_EQ(service->Me("b", Bearer(99), "1").status, 404);
  EXPECT_EQ(service->Top("nobody.submitted", "10").status, 200);
  EXPECT_TRUE(Json(service->Top("nobody.submitted", "10"))["entries"].empty());
  // The count must be a whole number in range with nothing after it: "10x" is refused, not read as
  // 10.
  for (const char* bad : {"0", "101", "-1", "ten", "10x"})
    EXPECT_EQ(service->Top("b", bad).status, 400) << bad;
  EXPECT_EQ(service->Player("b", "NOT-AN-ID", "").status, 400);
  EXPECT_EQ(service->Player("b", PlayerIdOf(Token(1)), "11").status, 400);
}

TEST_P(EngineTest, OnlyThePlayersOwnTokenWritesTheirScore) {
  ASSERT_EQ(Submit(1, 500, "Ada").status, 200);
  const std::string ada = PlayerIdOf(Token(1));
  const auto before = TopNames();

  // Player 2 naming Ada's id with their own token is refused; so are missing and bad tokens.
  const nlohmann::json claim{
      {"id", "x1"}, {"name", "Ada"}, {"score", 900}, {"seconds", 3600}, {"player", ada}};
  // The token is well formed but hashes to another id than the one claimed, hence 403. Headers
  // that yield no usable token get 401 below.
  EXPECT_EQ(service->Submit("b", Bearer(2), claim.dump()).status, 403);
  // These cover no header, a scheme without a token, a token that is too short, another scheme,
  // and a token with a letter that is not a hex digit.
  for (const char* auth : {"", "Bearer", "Bearer 123", "Basic 00000000000000000000000000000001",
                           "Bearer 0000000000000000000000000000000G"}) {
    EXPECT_EQ(service->Submit("b", auth, claim.dump()).status, 401) << auth;
    EXPECT_EQ(service->Me("b", auth, "").status, 401) << auth;
  }
  EXPECT_EQ(TopNames(), before);
  // With the right token the claim stands.
  EXPECT_EQ(service->Submit("b", Bearer(1), claim.dump()).status, 200);
  EXPECT_EQ(TopNames(), (std::vector<std::string>{"Ada:900"}));
}

TEST_P(EngineTest, AScoreBeyondWhatTheRunCouldEarnIsRefused) {
  const int64_t cap = MaxScore(60, 180);
  // The limit is inclusive: for 60 seconds 21200 is accepted further down, and 21201 is refused.
  EXPECT_EQ(Submit(1, cap + 1, "Ada", "b", 60).status, 422);
  EXPECT_EQ(Submit(1, -5, "Ada", "b", 60).status, 422);
  EXPECT_EQ(Submit(1, 10, "Ada", "b", -1).status, 422);
  // A score of 10 would be easy in two days, so it is the run's length itself that is refused.
  EXPECT_EQ(Submit(1, 10, "Ada", "b", 2 * 24 * 3600).status, 422);
  EXPECT_TRUE(TopNames().empty());
  EXPECT_EQ(Submit(1, cap, "Ada", "b", 60).status, 200);
  EXPECT_NE(Json(Submit(1, cap + 1, "Ada", "b", 60))["error"].get<std::string>().find("impossible"),
            std::string::npos);
}

TEST_P(EngineTest, TheRateLimitHoldsPerPlayerAndMinute) {
  for (int i = 1; i <= 6; ++i) ASSERT_EQ(Submit(1, i).status, 200) << i;
  const auto refused = Submit(1, 100);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.retryAfter, 20);  // 40 s into the minute
  // The refused 100 must leave no trace, so the sixth score is still the best.
  EXPECT_EQ(TopNames(), (std::vector<std::string>{"Player 1:6"}));
  EXPECT_EQ(Submit(2, 50).status, 200);  // another player is not held back
  // Moving 20 seconds, not 60, is enough because the count belongs to the clock minute and does
  // not slide with the last submission.
  now += 20;                             // the next minute
  EXPECT_EQ(Submit(1, 100).status, 200);
}

TEST_P(EngineTest, ARetriedSubmissionChangesNothing) {
  const auto first = Json(Submit(1, 300, "Ada", "b", 3600, "run-7"));
  EXPECT_FALSE(first["duplicate"]);
  // A client that lost the answer sends the same id again, so the retry has to get the full
  // result, best and rank included, as if the first answer had arrived.
  const auto retry = Json(Submit(1, 300, "Ada", "b", 3600, "run-7"));
  EXPECT_TRUE(retry["duplicate"]);
  EXPECT_EQ(retry["best"], 300);
  EXPECT_EQ(retry["rank"], 1);
  // The id belongs to the first submission: another score under it is not applied.
  EXPECT_TRUE(Json(Submit(1, 400, "Eve", "b", 3600, "run-7"))["duplicate"]);
  EXPECT_EQ(TopNames(), (std::vector<std::string>{"Ada:300"}));
  // The same id from another player, or on another board, is a new submission.
  EXPECT_FALSE(Json(Submit(2, 100, "Bea", "b", 3600, "run-7"))["duplicate"]);
  EXPECT_FALSE(Json(Submit(1, 100, "Ada", "other", 3600, "run-7"))["duplicate"]);
}

TEST_P(EngineTest, HostileNamesAndBodiesAreRefusedAndChangeNothing) {
  ASSERT_EQ(Submit(1, 100, "Ada").status, 200);
  const auto before = TopNames();
  // The name is a std::string, and the NUL case passes its length of 4, because a plain C string
  // would end at the NUL and hide the bytes after it.
  struct NameCase {
    std::string name;
    const char* why;
  };
  const NameCase names[] = {
      {"Ada\nBea", "a control character"},
      {std::string("Ad\0a", 4), "a NUL"},
      {"Robert'); DROP TABLE scores;--", "SQL"},
      {"x\r\nFLUSHALL\r\n", "Redis command text"},
      {"EVAL return 1", "passes? no: fine text is a name"},
      {"Al", "too short"},
      {"Seventeen chars!!", "too long"},
      {"J\xC3\xA9r\xC3\xB4me", "non-ASCII"},
      {" Ada", "a leading space"},
  };
  // Player 2 sends nine names within one minute and none may answer 429, so refused names must not
  // use up the limit of six.
  for (const NameCase& c : names) {
    SCOPED_TRACE(c.why);
    const auto r = Submit(2, 50, c.name);
    if (c.name == "EVAL return 1") {
      // Letters, digits and spaces are a name, whatever they spell; stored as plain bytes.
      EXPECT_EQ(r.status, 200);
      continue;
    }
    EXPECT_EQ(r.status, 422);
    EXPECT_NE(Json(r)["error"].get<std::string>().find("name"), std::string::npos);
  }
  EXPECT_EQ(TopNames(), (std::vector<std::string>{"Ada:100", "EVAL return 1:50"}));

  // These fail on the body's form: broken JSON, something other than an object, wrong types, a
  // number too large for an integer, missing or unknown keys, a malformed id, or bytes after the
  // end. They answer 400, whereas a bad name in a well-formed body answers 422.
  const char* bodies[] = {
      "",
      "{",
      "[1, 2]",
      "null",
      R"({"id": "a", "name": "Ada", "score": "120", "seconds": 60})",
      R"({"id": "a", "name": "Ada", "score": 12.5, "seconds": 60})",
      R"({"id": "a", "name": "Ada", "score": 99999999999999999999999, "seconds": 60})",
      R"({"id": "a", "name": "Ada", "score": 10})",
      R"({"id": "a b", "name": "Ada", "score": 10, "seconds": 60})",
      R"({"name": "Ada", "score": 10, "seconds": 60})",
      R"({"id": "a", "name": "Ada", "score": 10, "seconds": 60, "admin": true})",
      R"({"id": "a", "name": "Ada", "score": 10, "seconds": 60, "player": 7})",
      "{\"id\": \"a\", \"name\": \"Ada\", \"score\": 10, \"seconds\": 60}\x01garbage",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const auto r = service->Submit("b", Bearer(1), body);
    EXPECT_EQ(r.status, 400);
    EXPECT_TRUE(Json(r).contains("error"));
  }
  // Spaces alone are not valid JSON and would answer 400, so a 413 shows that the size is checked
  // before parsing.
  EXPECT_EQ(
      service->Submit("b", Bearer(1), std::string(lbserver::BoardService::kMaxBodyBytes + 1, ' '))
          .status,
      413);
  for (const char* board : {"", "two words", "tab\there"})
    EXPECT_EQ(Submit(1, 10, "Ada", board).status, 400) << board;
  EXPECT_EQ(TopNames(), (std::vector<std::string>{"Ada:100", "EVAL return 1:50"}));
}

TEST_P(EngineTest, BoardIdsWithBracesAndSlashesAreBoardsOfTheirOwn) {
  // Redis hash tags use braces and the layout escapes them; these must never share a key.
  const char* boards[] = {"a{x}", "a%7Bx%7D", "a/b", "{a}", "a"};
  int who = 1;
  for (const char* board : boards) ASSERT_EQ(Submit(who, who * 10, "", board).status, 200) << board;
  for (const char* board : boards) {
    EXPECT_EQ(store->Size(board), 1) << board;
    EXPECT_EQ(store->Top(board, 10).at(0).score, 10) << board;
  }
  // Redis Cluster hashes only the text between the braces, which keeps a board's keys in one slot.
  // Braces inside the id are escaped so that they cannot end that text early.
  EXPECT_EQ(lbserver::RedisStore::BoardKey("a{x}"), "lb:{a%7Bx%7D}:");
  // The percent sign is escaped too, to %25. Otherwise this id would come out the same as the
  // escaped form of "a{x}".
  EXPECT_EQ(lbserver::RedisStore::BoardKey("a%7Bx%7D"), "lb:{a%257Bx%257D}:");
}

TEST_P(EngineTest, ATokenScoresOnlyOnceItsPlayerPaidForItAndAnAddressHasItsLimits) {
  lbserver::BoardService::Options options;
  options.clock = [this] { return now; };
  options.workBits = 6;
  options.maxNewPlayersPerMinute = 2;
  options.maxPerAddressPerMinute = 3;
  // Set high so that the limits per address, not the one per player, decide the results below.
  options.maxPerMinute = 100;
  lbserver::BoardService strict(*store, options);
  const nlohmann::json score{{"id", "a"}, {"name", "Ada"}, {"score", 10}, {"seconds", 60}};
  // A well-formed token is not enough: until CreatePlayer has accepted it, its scores are refused.
  EXPECT_EQ(strict.Submit("b", Bearer(7), score.dump(), "1.2.3.4").status, 403);

  // Asking without work is how a client learns the price; the 401 carries workBits.
  const auto ask = strict.CreatePlayer(Bearer(7), "{}", "1.2.3.4");
  EXPECT_EQ(ask.status, 401);
  EXPECT_EQ(Json(ask)["workBits"], 6);
  // About one nonce in 64 reaches 6 bits by luck, so the loop lengthens it until it falls short,
  // and the 401 below is certain.
  std::string weak = "0";  // a nonce worth fewer than 6 bits for this token
  while (proof_of_work::ZeroBits(Token(7), weak) >= 6) weak += "0";
  EXPECT_EQ(strict.CreatePlayer(Bearer(7), R"({"work":")" + weak + "\"}", "1.2.3.4").status, 401);
  const std::string work = R"({"work":")" + proof_of_work::FindWork(Token(7), 6) + "\"}";
  EXPECT_EQ(strict.CreatePlayer(Bearer(7), work, "1.2.3.4").status, 201);
  EXPECT_EQ(strict.CreatePlayer(Bearer(7), "{}", "1.2.3.4").status, 200);  // known: no work
  EXPECT_EQ(strict.Submit("b", Bearer(7), score.dump(), "1.2.3.4").status, 200);

  // Two new players a minute from one address, whatever their work; others are not affected.
  const auto create = [&](int who, const char* address) {
    return strict
        .CreatePlayer(Bearer(who), R"({"work":")" + proof_of_work::FindWork(Token(who), 6) + "\"}",
                      address)
        .status;
  };
  EXPECT_EQ(create(8, "1.2.3.4"), 201);
  const auto third = strict.CreatePlayer(
      Bearer(9), R"({"work":")" + proof_of_work::FindWork(Token(9), 6) + "\"}", "1.2.3.4");
  // Players 7 and 8 used up the two places. The earlier 401s and the repeat for a known player did
  // not count, or player 8 would have been refused already.
  EXPECT_EQ(third.status, 429);
  EXPECT_EQ(third.retryAfter, 20);
  EXPECT_EQ(create(9, "5.6.7.8"), 201);
  // Three submissions a minute from an address, across players.
  nlohmann::json again = score;
  // Ids b and d come from player 8 and c from player 9, so the three share only their address.
  for (const char* id : {"b", "c", "d"}) {
    again["id"] = id;
    EXPECT_EQ(strict.Submit("b", Bearer(id[0] == 'c' ? 9 : 8), again.dump(), "9.9.9.9").status,
              200);
  }
  again["id"] = "e";
  EXPECT_EQ(strict.Submit("b", Bearer(8), again.dump(), "9.9.9.9").status, 429);
  // The same player and id pass from another address, so the 429 was held against the address
  // alone.
  EXPECT_EQ(strict.Submit("b", Bearer(8), again.dump(), "5.6.7.8").status, 200);
  now += 60;  // a new minute
  again["id"] = "f";
  EXPECT_EQ(strict.Submit("b", Bearer(8), again.dump(), "9.9.9.9").status, 200);
}

TEST_P(EngineTest, HealthSaysWhichStorageAnswers) {
  const auto health = service->Health();
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(Json(health)["ok"], true);
  EXPECT_EQ(Json(health)["storage"], store->Describe());
}

// The parameter itself becomes the suffix of the test name, so it may hold only letters, digits
// and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, ::testing::Values("sqlite", "redis"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

TEST(RedisStoreTest, SentinelAddressesParseAndNoSentinelIsAClearError) {
  std::vector<lbserver::RedisStore::Node> nodes;
  ASSERT_TRUE(lbserver::RedisStore::ParseNodes("127.0.0.1:26379,localhost:1", nodes));
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[1].host, "localhost");
  EXPECT_EQ(nodes[1].port, 1);
  // One bad entry fails the whole list, including an empty one after a trailing comma. Ports must
  // lie in 1 to 65535 with nothing after the digits.
  for (const char* bad : {"", "host", ":1", "h:0", "h:70000", "h:1,", "h:1x"})
    EXPECT_FALSE(lbserver::RedisStore::ParseNodes(bad, nodes)) << bad;
  lbserver::RedisStore::Sentinels none;
  none.sentinels = {{"127.0.0.1", FreePort()}};
  // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
  try {
    lbserver::RedisStore store(none);
    ADD_FAILURE() << "no sentinel answers, yet the store was made";
  } catch (const lbserver::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("no sentinel answered"), std::string::npos) << e.what();
  }
}

TEST(RedisStoreTest, AnUnreachableServerIsAClearErrorAndLaterA503) {
  // This needs no Redis program, so it stands before the skip and runs on machines without one.
  EXPECT_THROW(lbserver::RedisStore("127.0.0.1", FreePort()), lbserver::StoreError);
  // Held by pointer so that the process can be ended in the middle of the test while the store
  // still points at its port.
  auto redis = std::make_unique<RedisProcess>();
  if (!redis->available()) GTEST_SKIP() << redis->why();
  lbserver::RedisStore store("127.0.0.1", redis->port());
  lbserver::BoardService service(store, {});
  redis.reset();  // the server goes away under the service
  const nlohmann::json body{{"id", "a"}, {"name", "Ada"}, {"score", 10}, {"seconds", 60}};
  // The store's exception must not escape from the service; writing and reading both turn it into
  // a 503.
  const auto r = service.Submit("b", Bearer(1), body.dump());
  EXPECT_EQ(r.status, 503);
  EXPECT_NE(r.body.find("retry later"), std::string::npos);
  EXPECT_EQ(service.Top("b", "10").status, 503);
}

}  // namespace
}  // namespace lbtest
