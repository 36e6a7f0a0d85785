#pragma once

#include <array>
#include <cstdint>
#include <string>

// What a headless run reports at its end.
struct RunSummary {
  std::string skill;
  uint32_t seed = 0;
  int highestPhase = -1;  // a Phase value; -1 before any run started
  std::array<bool, 6> phasesReached{};
  int piecesPlayed = 0;  // music entries
  int finalScore = 0;
  int bestScore = 0;
  std::array<int, 3> hitsByGrade{};  // GOOD, GREAT, EXCELLENT (every hit, counted or not)
  int countedMisses = 0;             // the misses the score counted
  int comboPeak = 0;
  int runGrade = -1;   // 0, 1 or 2 at a loss; -1 when the run did not end in a loss
  int coins = 0;       // the run's coins (score / 100 + 1 for a positive score)
  std::string ending;  // "lost", "minutes reached", "quit", "scene stalled"
  uint64_t frames = 0;
  double gameSeconds = 0;  // engine real time: the virtual clock
  double wallSeconds = 0;
  uint64_t gestures = 0;  // gestures the autoplay player started

  double ratio() const { return wallSeconds > 0 ? gameSeconds / wallSeconds : 0; }
  std::string ToText() const;
  std::string ToJson() const;
};
