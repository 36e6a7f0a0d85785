#include "app/run/RunSummary.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace {

// Trace lines that did not fit were counted but never shown: a player's trace with holes in it
// looked complete. The summary names them, and only when there were any.
TEST(RunSummaryTest, DroppedTraceLinesShowOnlyWhenThereAreAny) {
  RunSummary s;
  s.ending = "minutes reached";
  EXPECT_EQ(s.ToText().find("trace lines dropped"), std::string::npos) << s.ToText();
  EXPECT_FALSE(nlohmann::json::parse(s.ToJson()).contains("traceLinesDropped"));

  s.traceLinesDropped = 3;
  const std::string text = s.ToText();
  const std::string line = "  trace lines dropped: 3 (too long for the line buffer)\n";
  ASSERT_GE(text.size(), line.size());
  EXPECT_EQ(text.substr(text.size() - line.size()), line) << "the last line:\n" << text;
  EXPECT_EQ(nlohmann::json::parse(s.ToJson())["traceLinesDropped"], 3);
}

}  // namespace
