/*
 * Drives the HTTP layer through a real loopback socket, once for each engine named at the bottom.
 * The fixture puts an HttpApi over the service that EngineTest prepares, serves it on a second
 * thread and talks to it with a blocking client. The tests post scores through the Post helper,
 * then check status, headers and JSON, and look at the store or the top names to see what really
 * landed.
 */
#include <httplib.h>

#include <thread>

#include "HttpApi.h"
#include "ServerFixture.h"

namespace lbtest {
namespace {

// The service on a real socket, over the test's engine.
class HttpApiTest : public EngineTest {
 protected:
  // Binding comes before the thread starts, so the port picked for 0 is known when the client is
  // built. A skipped base set-up returns early and leaves api null and the thread unstarted.
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped()) return;
    api = std::make_unique<lbserver::HttpApi>(*service);
    port = api->Bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    serving = std::thread([this] { api->Serve(); });
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(5, 0);
  }
  // Stop has to come before join, which waits for Serve to return, and api may go only after that
  // because the thread still uses it. Both checks cover a skipped set-up.
  void TearDown() override {
    if (api) api->Stop();
    if (serving.joinable()) serving.join();
    api.reset();
    EngineTest::TearDown();
  }
  // The same number goes to Create and to Bearer, so a test changes player through `who` alone.
  httplib::Result Post(const std::string& path, const std::string& body, int who = 1) {
    Create(who);
    return client->Post(path, {{"Authorization", Bearer(who)}}, body, "application/json");
  }

  std::unique_ptr<lbserver::HttpApi> api;
  int port = 0;
  std::thread serving;
  std::unique_ptr<httplib::Client> client;
};

const char* kGood = R"({"id": "a1", "name": "Ada", "score": 120, "seconds": 60})";

TEST_P(HttpApiTest, SubmitsAndReadsOverHttp) {
  auto r = Post("/v1/boards/beatsweep.highscores/scores", kGood);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
  r = client->Get("/v1/boards/beatsweep.highscores/top?n=5");
  ASSERT_TRUE(r);
  EXPECT_EQ(nlohmann::json::parse(r->body)["entries"][0]["name"], "Ada");
  r = client->Get("/v1/boards/beatsweep.highscores/me?around=1", {{"Authorization", Bearer(1)}});
  ASSERT_TRUE(r);
  EXPECT_EQ(nlohmann::json::parse(r->body)["entries"][0]["rank"], 1);
  // A board id with '/' and '{' travels percent-encoded.
  r = Post("/v1/boards/season%2F2%7Bx%7D/scores", kGood);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // Asking the store for the plain name shows that %2F, %7B and %7D were decoded before the board
  // was chosen.
  EXPECT_EQ(store->Size("season/2{x}"), 1);
}

TEST_P(HttpApiTest, TenMegabytesMalformedJsonAndStrangeRoutesGetAClearStatus) {
  ASSERT_EQ(Post("/v1/boards/b/scores", kGood)->status, 200);
  const auto before = TopNames();

  const auto huge = Post("/v1/boards/b/scores", std::string(10 << 20, '{'));
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);
  EXPECT_NE(huge->body.find("bytes"), std::string::npos);

  const auto bad = Post("/v1/boards/b/scores", R"({"id": "a2", "name": "Ada", "score": )");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_TRUE(nlohmann::json::parse(bad->body).contains("error"));

  const auto nowhere = client->Get("/v1/nothing/here");
  ASSERT_TRUE(nowhere);
  EXPECT_EQ(nowhere->status, 404);
  EXPECT_TRUE(nlohmann::json::parse(nowhere->body).contains("error"));

  // Player 2 sends the same submission six times, and the seventh must meet the rate limit. The
  // repeats add a single line, so the final list has one "Ada:120" from each player.
  for (int i = 0; i < 6; ++i) Post("/v1/boards/b/scores", kGood, 2);
  const auto limited = Post("/v1/boards/b/scores", kGood, 2);
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->status, 429);
  EXPECT_EQ(limited->get_header_value("Retry-After"), "20");

  // Still serving, and nothing of the refused requests landed.
  EXPECT_EQ(TopNames(), (std::vector<std::string>{"Ada:120", "Ada:120"}));
  EXPECT_EQ(before.size(), 1u);
  ASSERT_TRUE(client->Get("/health"));
}

// The engine name becomes the suffix of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Engines, HttpApiTest, ::testing::Values("sqlite", "redis"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace lbtest
