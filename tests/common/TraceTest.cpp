#include "common/Trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/Log.h"
#include "engine/World.h"
#include "support/TempFolder.h"

namespace {

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Log::BeginCapture(); }
  void TearDown() override {
    Trace::Close();
    engine::Log::EndCapture();
  }
  static size_t ErrorLines() {
    size_t n = 0;
    for (const auto& l : engine::Log::Captured()) n += l.level == engine::LogLevel::Error;
    return n;
  }
};

// --trace /dev/full used to end with status 0 and not a word: a buffered stream reports a
// full disk only at its flush or close, and neither was checked.
TEST_F(TraceTest, AWriteThatFailsIsOneErrorLineAndStaysFailed) {
  ASSERT_TRUE(Trace::Open("/dev/full"));
  for (int i = 0; i < 2000; ++i) Trace::Line("spawn").Int("lane", i % 3).End();
  Trace::Flush();
  Trace::Line("spawn").Int("lane", 1).End();
  Trace::Close();
  EXPECT_TRUE(Trace::writeFailed());
  EXPECT_EQ(ErrorLines(), 1u);
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error, "'/dev/full' failed (No space left"));
  // Not "incomplete from line 47" of a file that holds nothing at all.
  EXPECT_TRUE(engine::Log::Contains(engine::LogLevel::Error,
                                    "no line of the trace is known to be in the file"));

  // A fresh trace starts clean.
  const test_support::TempFolder folder("trace");
  const std::string path = (folder / "ok.jsonl").string();
  ASSERT_TRUE(Trace::Open(path.c_str()));
  Trace::Line("phase").Str("to", "GAME").End();
  Trace::Close();
  EXPECT_FALSE(Trace::writeFailed());
  std::filesystem::remove(path);
}

// A line longer than the buffer used to be cut off in the middle: broken JSON that a reader of
// the trace choked on. Now it is left out, whole, and counted.
TEST_F(TraceTest, ALineThatDoesNotFitIsLeftOutNotClipped) {
  const test_support::TempFolder folder("trace");
  const std::string path = (folder / "long.jsonl").string();
  ASSERT_TRUE(Trace::Open(path.c_str()));
  Trace::Line("a").Int("n", 1).End();
  Trace::Line("b").Str("text", std::string(600, 'x')).End();
  Trace::Line("c").Str("text", std::string(20, '\n')).End();  // escaped: 120 bytes
  Trace::Close();
  EXPECT_EQ(Trace::linesWritten(), 2u);
  EXPECT_EQ(Trace::droppedLines(), 1u);
  EXPECT_FALSE(Trace::writeFailed());
  std::ifstream in(path);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
  }
  EXPECT_EQ(n, 2);
  std::filesystem::remove(path);
}

// Every piece of a line that snprintf formats is checked too: the head's "%.4f" of a game time
// of 1e300 s is 300 digits, which snprintf cut to its 96-byte buffer while the line went on to
// copy 300 bytes out of it, a clipped line and a read past the buffer. A time that is not a
// number is null, as a Float of one is.
TEST_F(TraceTest, ATimeTooLongForTheHeadIsLeftOutAndNanIsNull) {
  const test_support::TempFolder folder("trace");
  const std::string path = (folder / "time.jsonl").string();
  engine::World world;
  ASSERT_TRUE(Trace::Open(path.c_str()));
  world.time().time = 1e300;
  Trace::Line("huge").End();
  world.time().time = std::nan("");
  Trace::Line("nan").Float("x", std::nan("")).End();
  world.time().time = 1.5;
  Trace::Line("ok").End();
  Trace::Close();
  EXPECT_EQ(Trace::droppedLines(), 1u);
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(),
            "{\"frame\":0,\"t\":null,\"ev\":\"nan\",\"x\":null}\n"
            "{\"frame\":0,\"t\":1.5000,\"ev\":\"ok\"}\n");
  std::filesystem::remove(path);
}

}  // namespace
