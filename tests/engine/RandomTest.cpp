// The engine's random draws are the same in every build: a replay recorded on the page
// (WebAssembly, its own standard library) plays on the desktop and in the leaderboard service
// only if both draw the same numbers from the same seed. Golden draws, written by the desktop
// build before Range had a draw of its own (the page's standard library gave other numbers for
// all of these but the widest range).
#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "engine/Random.h"

namespace {

TEST(Random, RangeDrawsTheSameNumbersInEveryBuild) {
  struct Case {
    uint32_t seed;
    int lo, hi;
    std::array<int, 8> draws;
  };
  const Case cases[] = {
      {1, 0, 3, {1, 2, 2, 2, 0, 0, 0, 2}},  // a lane
      {7, -5, 5, {-5, -3, 2, -2, -1, 4, 2, -1}},
      {12345, 0, 1000, {929, 890, 316, 130, 183, 39, 204, 826}},
      {99,
       INT_MIN,
       INT_MAX,
       {739930752, 955800610, -51202888, 1425706151, 1397991112, 1005291239, -2012422447,
        863327299}},
      // Three quarters of the generator's range: a quarter of the draws are rejected.
      {5,
       INT_MIN,
       1 << 30,
       {-1432393590, -1969736038, 657341427, 530410765, -1481594644, -975805096, 1007529526,
        -176918739}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    engine::Random r(c.seed);
    for (int want : c.draws) EXPECT_EQ(r.Range(c.lo, c.hi), want);
  }
}

}  // namespace
