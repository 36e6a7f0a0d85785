#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The sums of the audio-offset calibration: a click track at 100 beats a minute, the player
// tapping on each click they hear, and the offset that makes the game hear the beat when the
// player does.
//
// Both the clicks and the taps are counted on the music's sample clock as the game sees it: a
// click by the sample its beat callback carries, a tap by the sound engine's release sample at
// the moment of the tap (the newest sample whose callbacks may reach the game, which already
// includes the offset in use). Each tap is paired with the nearest click, before or after it,
// within half a beat (300 ms); a tap with no click that near is not counted. The offset of a
// tap is tap minus click; the saved offset is the one in use plus their median: on a device
// whose sound comes out 30 ms after the game thinks, with no offset in use, taps on the heard
// clicks come 1440 samples (30 ms) after their clicks, and the offset to save is +30 ms.
//
// The rule on the offsets: at least kMinTaps of them, or no result. Their median m and median
// absolute deviation d; offsets further than 3 d from m are outliers (a missed click, a double
// tap) and dropped; the result is the median of the rest, and its spread their median absolute
// deviation. Offsets of 10, 12, 12, 14 and one of 250 give m = 12, d = 2: the 250 goes, and
// the result is 12 ms with a spread of 1 ms (from 10, 12, 12, 14: deviations 2, 0, 0, 2).
class OptionsCalibration {
 public:
  static constexpr int kMinTaps = 16;
  static constexpr int kTempo = 100;
  static constexpr int64_t kSampleRate = 48000;
  static constexpr int64_t kBeatSamples = kSampleRate * 60 / kTempo;  // 28800
  // Room for a long session; the taps after these are ignored (the result is long stable).
  static constexpr size_t kMaxTaps = 256;

  struct Result {
    bool ready = false;  // enough taps
    int taps = 0;        // taps paired with a click
    int kept = 0;        // of those, not outliers
    double medianMs = 0;
    double spreadMs = 0;
  };

  OptionsCalibration();

  void Reset();
  void Click(int64_t sample);
  void Tap(int64_t releaseSample);
  int tapCount() const { return static_cast<int>(taps_.size()); }

  // The rule above on the taps so far.
  Result Analyze() const;
  // The rule above on a table of offsets in milliseconds.
  static Result Analyze(std::span<const double> offsetsMs);
  // The offset to save: `currentMs` plus the result's median, rounded, within +-`limitMs`.
  static int OffsetToSave(int currentMs, const Result& result, int limitMs);

 private:
  std::vector<int64_t> clicks_;
  std::vector<int64_t> taps_;
  // Scratch of Analyze, sized once.
  mutable std::vector<double> offsets_;
  mutable std::vector<double> work_;
};
