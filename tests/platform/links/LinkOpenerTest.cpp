#include "platform/links/LinkOpener.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "engine/Log.h"
#include "support/TempFolder.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>

namespace {

TEST(LinkOpenerTest, RefusesAddressesThatAreNotPlainWebLinks) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"https://example.org/beatsweep?ref=menu", true},
      {"http://example.org", true},
      {"", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://example.org/a b", false},
      {"https://example.org/\"; rm -rf ~", false},
      {"-https://example.org", false},
      {"https://example.org/\n", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::LinkOpener::UrlProblem(c.url).empty(), c.ok) << c.url;
}

TEST(LinkOpenerTest, PassesTheAddressAsOneArgumentWithoutAShell) {
  // A stand-in opener that writes its arguments to a file.
  const test_support::TempFolder folder("link-opener");
  const std::string dir = folder.path().string();
  const std::string script = dir + "/fake-open.sh";
  const std::string out = dir + "/fake-open.out";
  std::remove(out.c_str());
  {
    std::ofstream s(script);
    s << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << out << "'\n";
  }
  ASSERT_EQ(std::system(("chmod +x " + script).c_str()), 0);
  platform::LinkOpener opener;
  opener.program = script;
  ASSERT_TRUE(opener.Open("https://example.org/?a=1&b=$(id)"));
  std::string got;
  for (int i = 0; i < 200 && got.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::getline(in, got);
  }
  EXPECT_EQ(got, "1|https://example.org/?a=1&b=$(id)|");
}

TEST(LinkOpenerTest, AMissingOpenerIsLoggedNotFatal) {
  engine::Log::BeginCapture();
  platform::LinkOpener opener;
  opener.program = "/nonexistent/opener";
  EXPECT_FALSE(opener.Open("https://example.org"));
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "could not start"));
  engine::Log::EndCapture();
}

// Our children that have exited but were never waited for ("Z" in /proc/<pid>/stat).
int Zombies() {
  int n = 0;
  DIR* proc = ::opendir("/proc");
  while (const dirent* e = proc ? ::readdir(proc) : nullptr) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    // "pid (name) S ppid ...": the state and the parent follow the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 4 > text.size()) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(text.c_str() + close + 2, "%c %ld", &state, &ppid) == 2 && state == 'Z' &&
        ppid == ::getpid())
      ++n;
  }
  if (proc) ::closedir(proc);
  return n;
}

// The opener used to look at its child once, right after starting it, with WNOHANG: the child
// had nearly always not finished yet, and stayed a zombie until the game quit.
TEST(LinkOpenerTest, OpenersThatFinishAreReaped) {
  engine::Log::BeginCapture();
  platform::LinkOpener opener;
  opener.program = "true";
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(opener.Open("https://example.org/"));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  while (Zombies() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Zombies(), 0);
  engine::Log::EndCapture();
}

}  // namespace
