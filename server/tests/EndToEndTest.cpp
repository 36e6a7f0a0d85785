// Two headless players, each with a data folder of their own, against one service started from
// the built executable: each sees both in the top 10.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "TempRoot.h"

namespace {

// Collects the command's standard output until the pipe reaches end of file. A failed popen gives
// an empty string and the exit status is dropped, so callers have to judge a run by its text.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// beatsweep-leaderboard on a port of its own choosing, read from its first line.
class ServiceProcess {
 public:
  // Blocks until the child prints a whole line or closes its output. If exec fails, the child
  // leaves with 127, the read loop meets end of file, and url_ stays empty, which is how the test
  // learns that nothing started. That relies on the parent closing its own write end first, as the
  // pipe would otherwise never end.
  explicit ServiceProcess(const std::filesystem::path& db) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      // A cheap proof of work: this build is unoptimised and sanitised, and the test is about
      // the exchange, not its price.
      ::execl(BEATSWEEP_LEADERBOARD_EXE, BEATSWEEP_LEADERBOARD_EXE, "--db", db.c_str(), "--port",
              "0", "--work-bits", "12", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string line;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    const size_t colon = line.rfind(':');
    if (line.find("serving") != std::string::npos && colon != std::string::npos)
      url_ = "http://127.0.0.1:" + line.substr(colon + 1);
  }
  // pid_ stays -1 when pipe or fork fails, and kill(-1) would signal every process this user may
  // signal, hence the check.
  ~ServiceProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& url() const { return url_; }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

TEST(EndToEndTest, TwoHeadlessPlayersSeeEachOtherInTheTopTen) {
  std::string pattern = lbtest::TempRoot() + "/beatsweep-e2e-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so it needs the writable buffer of
  // pattern.
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  {
    // The inner block ends the service and waits for it before the folder holding its database is
    // removed.
    ServiceProcess service(folder / "scores.sqlite");
    ASSERT_FALSE(service.url().empty()) << "beatsweep-leaderboard did not start";

    int submitted = 0;
    for (const char* name : {"Ada", "Bea"}) {
      const std::string out = Output(std::string(BEATSWEEP_EXE) +
                                     " --headless --autoplay sloppy --minutes 20 --runs 1 --json"
                                     " --data-dir " +
                                     (folder / name).string() + " --leaderboard-url " +
                                     service.url() + " --player-name " + name + " 2>/dev/null");
      // With exceptions off, output that is not JSON becomes a discarded value; is_object() is
      // then false and the raw text is shown.
      const auto summary = nlohmann::json::parse(out, nullptr, false);
      ASSERT_TRUE(summary.is_object()) << out;
      // A run cut off by the 20 minutes without a game over does not count.
      if (!summary["runs"].empty() && summary.value("bestScore", 0) > 0) ++submitted;
    }
    ASSERT_EQ(submitted, 2) << "each player's run must end in a game over with a score";

    httplib::Client client(service.url());
    const auto top = client.Get("/v1/boards/beatsweep.highscores/top?n=10");
    ASSERT_TRUE(top);
    const auto board = nlohmann::json::parse(top->body);
    std::vector<std::string> names;
    for (const auto& e : board["entries"]) names.push_back(e["name"]);
    EXPECT_NE(std::find(names.begin(), names.end(), "Ada"), names.end()) << top->body;
    EXPECT_NE(std::find(names.begin(), names.end(), "Bea"), names.end()) << top->body;
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
