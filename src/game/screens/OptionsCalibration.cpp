/*
 * Pairs recorded taps with recorded clicks by sample position and reduces the differences to one
 * offset that a few bad taps can't pull away. Click and Tap append to bounded lists, which Reset
 * empties for a new session. The member Analyze turns the lists into milliseconds and passes them
 * to the static one, leaving both lists as they were, so it can run after each tap.
 */
#include "game/screens/OptionsCalibration.h"

#include <algorithm>
#include <cmath>

namespace {

// The median of `v` (reordered); 0 for none.
double Median(std::vector<double>& v) {
  if (v.empty()) return 0;
  const size_t mid = v.size() / 2;
  // Only the middle element is put in its place, with nothing larger before it. For an even count
  // the lower middle is therefore the largest of the front half: 10, 12, 14, 20 gives upper 14,
  // lower 12, median 13.
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  const double upper = v[mid];
  if (v.size() % 2 == 1) return upper;
  const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lower + upper) / 2;
}

double Mad(std::span<const double> values, double median, std::vector<double>& work) {
  work.clear();
  for (double x : values) work.push_back(std::fabs(x - median));
  return Median(work);
}

}  // namespace

OptionsCalibration::OptionsCalibration() {
  clicks_.reserve(kMaxTaps * 2);
  taps_.reserve(kMaxTaps);
  offsets_.reserve(kMaxTaps);
  work_.reserve(kMaxTaps);
}

void OptionsCalibration::Reset() {
  clicks_.clear();
  taps_.clear();
}

void OptionsCalibration::Click(int64_t sample) {
  if (clicks_.size() < clicks_.capacity()) clicks_.push_back(sample);
}

void OptionsCalibration::Tap(int64_t releaseSample) {
  if (taps_.size() < kMaxTaps) taps_.push_back(releaseSample);
}

OptionsCalibration::Result OptionsCalibration::Analyze() const {
  offsets_.clear();
  for (int64_t tap : taps_) {
    int64_t best = -1;
    // One more than half a beat, so that a click exactly 14400 samples away still passes the
    // strict comparison below. On a tie the click recorded first wins.
    int64_t bestDistance = kBeatSamples / 2 + 1;
    for (int64_t click : clicks_) {
      const int64_t d = tap >= click ? tap - click : click - tap;
      if (d < bestDistance) {
        bestDistance = d;
        best = click;
      }
    }
    if (bestDistance <= kBeatSamples / 2 && best >= 0)
      offsets_.push_back(static_cast<double>(tap - best) * 1000.0 /
                         static_cast<double>(kSampleRate));
  }
  return Analyze(offsets_);
}

OptionsCalibration::Result OptionsCalibration::Analyze(std::span<const double> offsetsMs) {
  Result r;
  r.taps = static_cast<int>(offsetsMs.size());
  if (r.taps < kMinTaps) return r;
  // A copy, because Median reorders its input and the caller's table is const.
  std::vector<double> sorted(offsetsMs.begin(), offsetsMs.end());
  std::vector<double> work;
  work.reserve(sorted.size());
  const double m = Median(sorted);
  const double d = Mad(offsetsMs, m, work);
  std::vector<double> kept;
  kept.reserve(sorted.size());
  for (double x : offsetsMs)
    if (std::fabs(x - m) <= 3 * d) kept.push_back(x);
  r.kept = static_cast<int>(kept.size());
  std::vector<double> keptCopy = kept;
  r.medianMs = Median(keptCopy);
  r.spreadMs = Mad(kept, r.medianMs, work);
  r.ready = true;
  return r;
}

int OptionsCalibration::OffsetToSave(int currentMs, const Result& result, int limitMs) {
  const long total = std::lround(static_cast<double>(currentMs) + result.medianMs);
  return static_cast<int>(std::clamp<long>(total, -limitMs, limitMs));
}
