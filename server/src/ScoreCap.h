#pragma once

#include <cstdint>

namespace lbserver {

// The most points a run of `seconds` can earn, from how the game scores a hit:
//
//   points = grade factor × worth × (combo before the hit / 100 + 1), combo starting at 1.
//
// Bounds: the factor is at most 1 (EXCELLENT); the worth is the kind's base × (1 − its share),
// at most 50; the combo grows by at most 2 a hit (an EXCELLENT), so before hit k (from 0) it
// is at most 1 + 2k, and the multiplier steps up every 50 hits; obstacles spawn one per beat,
// so a run has at most one hit per beat, plus one for the first beat at time 0.
//
// With n hits, hit k earns at most 50 × (k / 50 + 1), which sums to
//   50 × (n + 50 × q × (q − 1) / 2 + r × q),  q = n / 50, r = n % 50.
// Worked: 60 s at 180 beats a minute is 181 hits, q = 3, r = 31:
//   50 × (181 + 150 + 93) = 21200.
// The points lost to the intro delay and to slower pieces only make real runs score less.
int64_t MaxScore(double seconds, double beatsPerMinute);

}  // namespace lbserver
