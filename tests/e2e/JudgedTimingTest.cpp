// What the judge measures, at any frame rate: the timing error of every hit (the gesture's time
// against the instant the obstacle's centre was at the zone's centre) for the perfect player,
// and the grades of a player who is always 12 ms late, played headless at 30, 60, 144 and 240
// frames a second through the real input path. Each run prints its figure:
//   judged timing  fps 144  late +12 ms  hits 1550  mean +0.000 ms  worst 0.000 ms
// (mean and worst: of each hit's timing less the player's own error).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/run/AutoPlayer.h"
#include "app/run/HeadlessRunner.h"
#include "common/StaticInstance.h"
#include "game/judging/CleaningArea.h"
#include "game/run/GameManager.h"
#include "support/RunFolderFixture.h"

namespace {

struct Tally {
  double target = 0;  // the player's own error: what every hit's timing should be
  int hits = 0;
  double sum = 0, worst = 0;
  // Per phase: GOOD, GREAT, EXCELLENT.
  std::map<int, std::array<int, 3>> grades;
};
Tally* g_tally = nullptr;

void OnHit(ObjectType, InputGrade grade) {
  const CleaningArea* zone = CleaningArea::current.get();
  const GameManager* gm = static_instance::Get(GameManager::gameManager);
  if (!zone || !gm || !g_tally) return;
  const double late = zone->lastJudgement().lateSeconds();
  ++g_tally->hits;
  g_tally->sum += late;
  g_tally->worst = std::max(g_tally->worst, std::fabs(late - g_tally->target));
  ++g_tally->grades[static_cast<int>(gm->currentPhase)][static_cast<size_t>(grade)];
}

class JudgedTimingTest : public RunFolderFixture {
 protected:
  JudgedTimingTest() : RunFolderFixture("timing") {}

  Tally Play(int fps, double minutes, double lateSeconds) {
    AppOptions o;
    o.headless = true;
    o.autoplay = "perfect";
    o.seed = 3;
    o.minutes = minutes;
    o.fps = fps;
    o.dataDir = (dir / ("data" + std::to_string(fps))).string();
    ProcessState::ResetAll();
    Tally tally;
    tally.target = lateSeconds;
    g_tally = &tally;
    {
      HeadlessRunner runner(o);
      runner.Begin();
      if (lateSeconds != 0) runner.player()->SetFixedTimingError(lateSeconds);
      CleaningArea::OnHit.Subscribe(&OnHit);
      while (runner.StepFrame()) {
      }
      runner.Finish();
    }
    g_tally = nullptr;
    std::printf("judged timing  fps %3d  late %+.0f ms  hits %d  mean %+.3f ms  worst %.3f ms\n",
                fps, lateSeconds * 1e3, tally.hits,
                tally.hits ? tally.sum / tally.hits * 1e3 - lateSeconds * 1e3 : 0.0,
                tally.worst * 1e3);
    return tally;
  }
};

// 17 minutes of seed 3 reach ETERNALLOOP, the fastest lanes (26.8 units a second: one physics
// step of 0.02 s moves an obstacle 0.54, more than the whole EXCELLENT band).
TEST_F(JudgedTimingTest, ThePerfectPlayersEveryHitIsWithinAMillisecondAtAnyFrameRate) {
  for (const int fps : {30, 60, 144, 240}) {
    const Tally t = Play(fps, 17.0, 0.0);
    EXPECT_GT(t.hits, 1500) << fps;
    EXPECT_LT(t.worst, 0.001) << fps << " fps";
    ASSERT_TRUE(t.grades.count(static_cast<int>(Phase::ETERNALLOOP))) << fps;
    const auto& last = t.grades.at(static_cast<int>(Phase::ETERNALLOOP));
    EXPECT_EQ(last[0] + last[1], 0) << "every hit EXCELLENT, the fastest lanes too, at " << fps;
  }
}

// Always 12 ms late: the same grades in every phase at every frame rate. Up to HARD 12 ms is
// still EXCELLENT; on ETERNALLOOP's first piece (about 20 units a second) it is about 0.24
// units: GREAT. The run stops at 1030 s, in the stage clear after that piece, so no obstacle
// is cut off half-way by the end.
TEST_F(JudgedTimingTest, APlayerAlwaysTwelveMillisecondsLateGetsTheSameGradesAtAnyFrameRate) {
  constexpr double kMinutes = 1030.0 / 60.0;
  const Tally at60 = Play(60, kMinutes, 0.012);
  for (const auto& [phase, g] : at60.grades)
    std::printf("  phase %d: GOOD %d GREAT %d EXCELLENT %d\n", phase, g[0], g[1], g[2]);
  ASSERT_EQ(at60.grades.size(), 6u) << "TUTORIAL to ETERNALLOOP";
  const auto& fastest = at60.grades.at(static_cast<int>(Phase::ETERNALLOOP));
  EXPECT_GT(fastest[0] + fastest[1], 0) << "late enough to cost grades";
  for (const int fps : {30, 144, 240}) {
    const Tally t = Play(fps, kMinutes, 0.012);
    EXPECT_EQ(t.grades, at60.grades) << fps << " fps";
    EXPECT_LT(t.worst, 0.001) << fps;
  }
}

}  // namespace
