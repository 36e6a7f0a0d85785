#include "app/desktop/LabelFit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Letters half as wide as the size, lines as tall as it: the numbers in LabelFit.h.
const desktop::LabelFit::Font kFont{
    [](std::string_view line, int px) { return static_cast<int>(line.size()) * px / 2; },
    [](int lines, int px) { return lines * px; }};

TEST(LabelFitTest, ShrinksThenBreaksAtSpacesWithinTheSmallestSize) {
  struct Case {
    const char* text;
    int px, minPx;
    float w, h;
    int wantPx;
    const char* wantLines;
    bool fits;
  } cases[] = {
      {"PLAY", 60, 36, 300, 100, 60, "PLAY", true},                        // fits as it is
      {"KEEP WATCHING", 60, 36, 300, 140, 43, "KEEP WATCHING", true},      // shrinks
      {"KEEP WATCHING", 60, 40, 200, 140, 48, "KEEP\nWATCHING", true},     // then breaks
      {"KEEP WATCHING", 60, 40, 200, 70, 40, "KEEP\nWATCHING", false},     // too short: smallest
      {"A B C D", 40, 40, 60, 200, 40, "A B\nC D", true},                  // greedy lines
      {"SCORE\n12345678", 60, 30, 400, 40, 30, "SCORE\n12345678", false},  // own lines kept
      {"SCORE\n12345678", 60, 30, 400, 110, 54, "SCORE\n12345678", true},  // height shrinks
      {"NEWHIGHSCORE", 60, 50, 100, 400, 50, "NEWHIGHSCORE", false},       // one long word
      {"ANY SIZE", 60, 30, 0, 0, 60, "ANY SIZE", true},                    // unbounded
  };
  for (const Case& c : cases) {
    const desktop::LabelFit::Layout l =
        desktop::LabelFit::Choose(c.text, c.px, c.minPx, c.w, c.h, kFont);
    EXPECT_EQ(l.pixelSize, c.wantPx) << c.text << " in " << c.w << " x " << c.h;
    EXPECT_EQ(l.lines, c.wantLines) << c.text << " in " << c.w << " x " << c.h;
    EXPECT_EQ(l.fits, c.fits) << c.text << " in " << c.w << " x " << c.h;
  }
}

}  // namespace
