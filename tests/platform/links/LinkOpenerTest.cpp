#include "platform/links/LinkOpener.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "engine/Log.h"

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
  const std::string dir = ::testing::TempDir();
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

}  // namespace
