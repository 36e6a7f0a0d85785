#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What a headless run reports at its end. A process may play several runs (--runs): the
// counters add up over all of them, and `runs` holds one record per run that reached its
// game-over screen.
struct RunSummary {
  struct Run {
    int grade = 0;
    int score = 0;
    int coins = 0;  // coins the run earned (score / 100 + 1 for a positive score)
    int best = 0;   // the best score after the run
    int highestPhase = 0;
    int continuesPaid = 0;
    int continuesVideo = 0;
    std::string skin;  // the selected skin's name
  };

  std::string skill;
  uint32_t seed = 0;
  int highestPhase = -1;  // a Phase value; -1 before any run started
  std::array<bool, 6> phasesReached{};
  int piecesPlayed = 0;  // music entries
  int finalScore = 0;    // of the last run
  int bestScore = 0;
  std::array<int, 3> hitsByGrade{};  // GOOD, GREAT, EXCELLENT (every hit, counted or not)
  int countedMisses = 0;             // the misses the score counted, in the last run
  int comboPeak = 0;
  int runGrade = -1;  // the last run's grade at its loss; -1 when no run was lost
  int coins = 0;      // coins earned by all runs
  int losses = 0;     // every loss, continued or not
  int offers = 0;
  int continuesPaid = 0;
  int continuesVideo = 0;
  int walletStart = 0;  // coins in the wallet when the first run started
  int walletEnd = 0;
  std::vector<Run> runs;
  // "game over" (the last run ended through its game-over screen), "minutes reached", "quit",
  // "scene stalled", or kNoDataFolder: the run never started, since progress could not be kept.
  static constexpr const char* kNoDataFolder = "no data folder";
  std::string ending;
  uint64_t frames = 0;
  double gameSeconds = 0;  // engine real time: the virtual clock
  double wallSeconds = 0;
  uint64_t gestures = 0;  // gestures the autoplay player started
  // Trace lines left out whole because they did not fit the trace's line buffer. The text and
  // the JSON mention them only when there were any.
  uint64_t traceLinesDropped = 0;

  double ratio() const { return wallSeconds > 0 ? gameSeconds / wallSeconds : 0; }
  std::string ToText() const;
  std::string ToJson() const;
};
