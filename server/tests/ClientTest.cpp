// The game's online leaderboard client against the real service, in process, with faults put
// between them: down, slow, failing, answering garbage, refusing.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "BoardService.h"
#include "PlayerId.h"
#include "RedisProcess.h"
#include "SqliteStore.h"
#include "TempRoot.h"
#include "engine/Log.h"
#include "platform/leaderboard/BestRun.h"
#include "platform/leaderboard/OnlineLeaderboard.h"

namespace lbtest {
namespace {

using platform::LeaderboardClient;
using platform::OnlineLeaderboard;

// The store under the service, counting what it really applied.
class CountingStore : public lbserver::SqliteStore {
 public:
  using SqliteStore::SqliteStore;
  lbserver::SubmitOutcome Submit(const lbserver::Submission& s) override {
    const auto out = SqliteStore::Submit(s);
    if (!out.duplicate) {
      std::lock_guard lock(mutex);
      applied.push_back(s.score);
    }
    return out;
  }
  std::vector<int64_t> Applied() {
    std::lock_guard lock(mutex);
    return applied;
  }
  std::mutex mutex;
  std::vector<int64_t> applied;
};

enum class Fault { None, Slow, Error500, Garbage, Lying, Gone };

lbserver::BoardService::Options CheapPlayers() {
  lbserver::BoardService::Options options;
  options.workBits = 8;  // the same exchange as in production, at a price a test can pay
  return options;
}

// The service's routes on a port of its own, with a fault switch in front. "Slow" applies the
// submission but answers only after 1.5 s, longer than the client waits: the score lands and
// the answer is lost, the case that needs the submission id.
class FaultyService {
 public:
  explicit FaultyService(const std::filesystem::path& db, int fixedPort = 0)
      : store(db), service(store, CheapPlayers()) {
    http.Post("/v1/players", [this](const httplib::Request& req, httplib::Response& res) {
      ++creations;
      const auto reply = service.CreatePlayer(req.get_header_value("Authorization"), req.body);
      res.status = reply.status;
      res.set_content(reply.body, "application/json");
    });
    http.Post(
        R"(/v1/boards/(.+)/scores)", [this](const httplib::Request& req, httplib::Response& res) {
          ++requests;
          const Fault f = fault.load();
          if (f == Fault::Error500) {
            res.status = 500;
            res.set_content(R"({"error":"down for maintenance"})", "application/json");
            return;
          }
          if (f == Fault::Garbage) {
            res.set_content("<html>captive portal</html>", "text/html");
            return;
          }
          if (f == Fault::Lying) {  // the right keys, the wrong types
            res.set_content(R"({"player":"p","rank":"1","best":1.5})", "application/json");
            return;
          }
          if (f == Fault::Gone) {
            res.status = 404;
            res.set_content(R"({"error":"no such board here"})", "application/json");
            return;
          }
          const auto reply =
              service.Submit(req.matches[1].str(), req.get_header_value("Authorization"), req.body);
          if (f == Fault::Slow) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
          res.status = reply.status;
          res.set_content(reply.body, "application/json");
        });
    http.Get(R"(/v1/boards/(.+)/top)", [this](const httplib::Request& req, httplib::Response& res) {
      const auto reply = service.Top(req.matches[1].str(), req.get_param_value("n"));
      res.status = reply.status;
      res.set_content(reply.body, "application/json");
    });
    http.Get(R"(/v1/boards/(.+)/me)", [this](const httplib::Request& req, httplib::Response& res) {
      const auto reply = service.Me(req.matches[1].str(), req.get_header_value("Authorization"),
                                    req.get_param_value("around"));
      res.status = reply.status;
      res.set_content(reply.body, "application/json");
    });
    // A player's replay: the bytes the test put up, or the service's 404 without them.
    http.Get(R"(/v1/boards/(.+)/players/(.+)/replay)", [this](const httplib::Request& req,
                                                              httplib::Response& res) {
      std::lock_guard lock(replayMutex);
      replayPaths.push_back(req.path);
      if (fault.load() == Fault::Error500) {
        res.status = 500;
        res.set_content(R"({"error":"down for maintenance"})", "application/json");
      } else if (replay.empty()) {
        res.status = 404;
        res.set_content(R"({"error":"this player's best line has no replay"})", "application/json");
      } else {
        res.set_content(replay, "application/octet-stream");
      }
    });
    port = fixedPort == 0 ? http.bind_to_any_port("127.0.0.1")
                          : (http.bind_to_port("127.0.0.1", fixedPort) ? fixedPort : -1);
    serving = std::thread([this] { http.listen_after_bind(); });
  }
  ~FaultyService() {
    http.stop();
    serving.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }

  CountingStore store;
  lbserver::BoardService service;
  httplib::Server http;
  std::atomic<Fault> fault{Fault::None};
  std::atomic<int> requests{0};
  std::atomic<int> creations{0};
  std::mutex replayMutex;
  std::string replay;                    // what .../replay serves
  std::vector<std::string> replayPaths;  // what was asked for
  int port = 0;
  std::thread serving;
};

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::BeginCapture();
    std::string pattern = lbtest::TempRoot() + "/beatsweep-client-XXXXXX";
    folder = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(folder / "data");
  }
  void TearDown() override {
    engine::Log::EndCapture();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::unique_ptr<OnlineLeaderboard> Client(const std::string& url) {
    OnlineLeaderboard::Timing timing;
    timing.requestSeconds = 0.5;
    timing.firstRetry = 1.0;
    timing.maxRetry = 4.0;
    auto client = std::make_unique<OnlineLeaderboard>(url, folder / "data", timing);
    client->identity().SetName("Ada");
    client->Initialise({});
    // Ten minutes into the run, so the scores the tests send are possible in it.
    client->Pump(600.0);
    return client;
  }
  // Frames of one pumped second each (so retries come quickly), 10 ms of real time apiece,
  // until `done` or 10 s of real time.
  template <class Done>
  static bool PumpUntil(OnlineLeaderboard& client, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      client.Pump(1.0);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static size_t Lines(engine::LogLevel level) {
    size_t n = 0;
    for (const auto& line : engine::Log::Captured()) n += line.level == level;
    return n;
  }

  std::filesystem::path folder;
};

TEST_F(ClientTest, ScoresArriveInOrderExactlyOnce) {
  FaultyService service(folder / "s.sqlite");
  auto client = Client(service.Url());
  for (int score : {10, 30, 20}) client->SubmitScore(score, "beatsweep.highscores");
  ASSERT_TRUE(PumpUntil(*client, [&] { return client->queue().empty(); }));
  EXPECT_EQ(service.store.Applied(), (std::vector<int64_t>{10, 30, 20}));
  const auto top = service.store.Top("beatsweep.highscores", 10);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].score, 30);
  EXPECT_EQ(top[0].name, "Ada");
  EXPECT_TRUE(client->initialised());
}

TEST_F(ClientTest, WhileTheServiceIsDownScoresWaitOnDiskAndArriveOnceWhenItComesBack) {
  const int port = FreePort();
  {
    auto client = Client("http://127.0.0.1:" + std::to_string(port));
    client->SubmitScore(120, "beatsweep.highscores");
    client->SubmitScore(240, "beatsweep.highscores");
    // Many frames and several retries: the game goes on, the queue keeps both, one warning.
    for (int i = 0; i < 40; ++i) {
      client->Pump(1.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(client->queue().size(), 2u);
    EXPECT_TRUE(client->offline());
    EXPECT_EQ(Lines(engine::LogLevel::Warning), 1u);
    // Reads say the board cannot be reached instead of waiting for it.
    LeaderboardClient::BoardAnswer answer;
    bool answered = false;
    client->RequestTop("beatsweep.highscores", 10, [&](const auto& a) {
      answer = a;
      answered = true;
    });
    ASSERT_TRUE(PumpUntil(*client, [&] { return answered; }));
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.problem.find("cannot be reached"), std::string::npos);
  }  // the game quits with both scores unsent

  // The next start, with the service up on that address: both arrive, in order, once.
  FaultyService service(folder / "s.sqlite", port);
  ASSERT_GT(service.port, 0);
  auto client = Client(service.Url());
  EXPECT_EQ(client->queue().size(), 2u);
  ASSERT_TRUE(PumpUntil(*client, [&] { return client->queue().empty(); }));
  EXPECT_EQ(service.store.Applied(), (std::vector<int64_t>{120, 240}));
  EXPECT_FALSE(std::filesystem::exists(folder / "data" / "leaderboard-queue.dat.tmp"));
}

TEST_F(ClientTest, SlowFailingAndGarbageAnswersAreRetriedAndTheScoreLandsOnce) {
  FaultyService service(folder / "s.sqlite");
  for (const Fault fault : {Fault::Slow, Fault::Error500, Fault::Garbage, Fault::Lying}) {
    SCOPED_TRACE(static_cast<int>(fault));
    service.fault = fault;
    auto client = Client(service.Url());
    const int before = service.requests;
    const int score = 100 + static_cast<int>(fault);
    client->SubmitScore(score, "b");
    // At least one failed attempt, then the fault clears.
    ASSERT_TRUE(PumpUntil(*client, [&] { return service.requests > before && client->offline(); }));
    EXPECT_EQ(client->queue().size(), 1u);
    service.fault = Fault::None;
    ASSERT_TRUE(PumpUntil(*client, [&] { return client->queue().empty(); }));
    EXPECT_FALSE(client->offline());
  }
  // The slow one landed on its first try and its resend was known as a duplicate.
  EXPECT_EQ(service.store.Applied(), (std::vector<int64_t>{101, 102, 103, 104}));
}

TEST_F(ClientTest, AScoreTheServiceRefusesForGoodIsDroppedAndTheNextOneGoes) {
  FaultyService service(folder / "s.sqlite");
  auto client = Client(service.Url());
  client->SubmitScore(50'000'000, "b");  // impossible in a run of 0 s
  client->SubmitScore(40, "b");
  ASSERT_TRUE(PumpUntil(*client, [&] { return client->queue().empty(); }));
  EXPECT_EQ(service.store.Applied(), (std::vector<int64_t>{40}));
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "impossible"));
}

TEST_F(ClientTest, AnyFourHundredButTooManyDropsTheScoreWithOneLineAndNeverBlocksTheNext) {
  FaultyService service(folder / "s.sqlite");
  auto client = Client(service.Url());
  service.fault = Fault::Gone;
  client->SubmitScore(30, "b");
  ASSERT_TRUE(PumpUntil(*client, [&] { return client->queue().empty(); }));
  EXPECT_EQ(Lines(engine::LogLevel::Error), 1u);
  EXPECT_FALSE(client->offline());
  service.fault = Fault::None;
  client->SubmitScore(31, "b");
  ASSERT_TRUE(PumpUntil(*client, [&] { return client->queue().empty(); }));
  EXPECT_EQ(service.store.Applied(), (std::vector<int64_t>{31}));
  // "." and ".." never name a board: refused at once, nothing queued.
  client->SubmitScore(32, "..");
  client->SubmitScore(33, ".");
  EXPECT_TRUE(client->queue().empty());
}

TEST_F(ClientTest, ANewPlayerPaysItsProofOfWorkOnceAndAKnownOneScoresAtOnce) {
  FaultyService service(folder / "s.sqlite");
  {
    auto client = Client(service.Url());
    client->SubmitScore(70, "b");
    ASSERT_TRUE(PumpUntil(*client, [&] { return client->queue().empty(); }));
  }
  EXPECT_EQ(service.creations, 2);     // asked the price, then paid it
  auto again = Client(service.Url());  // the same player in a later session
  again->SubmitScore(71, "b");
  ASSERT_TRUE(PumpUntil(*again, [&] { return again->queue().empty(); }));
  EXPECT_EQ(service.creations, 3);  // known at once: no work asked
  EXPECT_EQ(service.store.Applied(), (std::vector<int64_t>{70, 71}));
}

TEST_F(ClientTest, ReadsComeOnTheMainThreadAfterTheScoresBeforeThemAndCanBeCancelled) {
  FaultyService service(folder / "s.sqlite");
  // Another player is already on the board.
  const nlohmann::json other{{"id", "o1"}, {"name", "Bea"}, {"score", 500}, {"seconds", 3600}};
  service.store.AddPlayer(lbserver::PlayerIdOf(std::string(32, 'b')));
  ASSERT_EQ(service.service.Submit("b", "Bearer " + std::string(32, 'b'), other.dump()).status,
            200);

  auto client = Client(service.Url());
  client->SubmitScore(60, "b");
  LeaderboardClient::BoardAnswer top, mine;
  int answers = 0;
  const std::thread::id main = std::this_thread::get_id();
  client->RequestTop("b", 10, [&](const auto& a) {
    EXPECT_EQ(std::this_thread::get_id(), main);
    top = a;
    ++answers;
  });
  client->RequestAroundMe("b", 1, [&](const auto& a) {
    mine = a;
    ++answers;
  });
  const int cancelled = client->RequestTop("b", 10, [&](const auto&) { ADD_FAILURE(); });
  client->CancelRequest(cancelled);
  EXPECT_EQ(answers, 0);  // never inside the call
  ASSERT_TRUE(PumpUntil(*client, [&] { return answers == 2; }));

  ASSERT_TRUE(top.ok) << top.problem;
  ASSERT_EQ(top.lines.size(), 2u);  // the read went after the score
  // Each line names its player's public id (what a replay is fetched by).
  EXPECT_EQ(top.lines[0].player.size(), 16u);
  EXPECT_NE(top.lines[0].player, top.lines[1].player);
  const auto shown = [](LeaderboardClient::BoardLine line) {
    line.player.clear();
    return line;
  };
  EXPECT_EQ(shown(top.lines[0]), (LeaderboardClient::BoardLine{1, "Bea", 500, false, {}}));
  EXPECT_EQ(shown(top.lines[1]), (LeaderboardClient::BoardLine{2, "Ada", 60, true, {}}));
  ASSERT_TRUE(mine.ok);
  ASSERT_NE(mine.Self(), nullptr);
  EXPECT_EQ(mine.Self()->rank, 2);
  EXPECT_EQ(mine.size, 2);
}

// The id a replay names its player by is the one the service derives from the token.
TEST(PlayerPublicId, TheGameAndTheServiceDeriveTheSameIdFromAToken) {
  for (const std::string& token :
       {std::string(32, '0'), std::string("3f2a9c0d5e6b7a8190a1b2c3d4e5f607"),
        platform::PlayerIdentity::NewToken()})
    EXPECT_EQ(platform::PlayerIdentity::PublicIdOf(token), lbserver::PlayerIdOf(token)) << token;
  EXPECT_EQ(platform::PlayerIdentity::PublicIdOf(std::string(32, '0')).size(), 16u);
}

TEST_F(ClientTest, AReplayIsFetchedByItsPlayerAndTheOwnBestRunStandsInWhenTheServiceFails) {
  FaultyService service(folder / "s.sqlite");
  // Binary, larger than a board's answer may be, with a zero byte in it.
  const std::string served = std::string("BSRP\x02\0\0\0", 8) + std::string(100000, '\xA5');
  const std::string own = std::string("BSRP\x01\0\0\0", 8) + "own best run";
  const std::filesystem::path ownFile = platform::BestRun::File(folder / "data", "b");
  auto client = Client(service.Url());
  auto down = Client("http://127.0.0.1:1");  // nothing listens there

  struct Case {
    const char* name;
    OnlineLeaderboard* client;
    Fault fault;
    bool served, ownKept;
    const char* player;
    bool ok, ownReplay;
    const char* says;  // in the problem ("" for none)
  };
  const Case cases[] = {
      {"the service's copy", client.get(), Fault::None, true, true, "0123456789abcdef", true, false,
       ""},
      {"none on the board: no stand-in", client.get(), Fault::None, false, true, "0123456789abcdef",
       false, false, "404: this player's best line has no replay"},
      {"the service fails", client.get(), Fault::Error500, true, true, "0123456789abcdef", true,
       true, "answered 500"},
      {"no board to list", client.get(), Fault::None, true, true, "", true, true,
       "could not be listed"},
      {"unreachable, nothing kept", down.get(), Fault::None, true, false, "0123456789abcdef", false,
       false, "no run of yours is kept here yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(service.replayMutex);
      service.replay = c.served ? served : "";
      service.replayPaths.clear();
    }
    service.fault = c.fault;
    std::filesystem::remove(ownFile);
    if (c.ownKept) std::ofstream(ownFile, std::ios::binary) << own;
    LeaderboardClient::BoardAnswer answer;
    bool answered = false;
    c.client->RequestReplay("b", c.player, [&](const auto& a) {
      answer = a;
      answered = true;
    });
    EXPECT_FALSE(answered);  // never inside the call
    ASSERT_TRUE(PumpUntil(*c.client, [&] { return answered; }));
    EXPECT_EQ(answer.ok, c.ok) << answer.problem;
    EXPECT_EQ(answer.ownReplay, c.ownReplay);
    if (c.ok) {
      EXPECT_EQ(answer.replay, c.ownReplay ? own : served);
    }
    if (*c.says == 0) {
      EXPECT_EQ(answer.problem, "");
    } else {
      EXPECT_NE(answer.problem.find(c.says), std::string::npos) << answer.problem;
    }
    if (c.client == client.get() && *c.player) {
      std::lock_guard lock(service.replayMutex);
      ASSERT_EQ(service.replayPaths.size(), 1u);
      EXPECT_EQ(service.replayPaths[0], "/v1/boards/b/players/0123456789abcdef/replay");
    }
  }
}

}  // namespace
}  // namespace lbtest
