/*
 * Collects per-frame timings in milliseconds and condenses them into one line of text. AddFrame
 * appends to four vectors in step, so one index means the same frame in each; the percentile
 * queries copy one vector into a shared scratch buffer and select from that. Past the sample cap
 * only the frame count grows, so the medians, percentiles and maximum describe the first 216,000
 * frames.
 */
#include "app/desktop/FrameStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace desktop {
namespace {
// Set while the program loads, before main runs: the nearest this code gets to "start".
const FrameStats::Clock::time_point g_loadTime = FrameStats::Clock::now();
// An hour at 60 fps; past that, frames are counted but not kept.
constexpr size_t kMaxSamples = 60 * 60 * 60;
}  // namespace

FrameStats::FrameStats() : processStart_(g_loadTime) {
  for (auto* v : {&frameMs_, &gameMs_, &drawMs_, &presentMs_})
    v->reserve(60 * 60 * 5);  // five minutes before the first growth
}

const std::vector<float>& FrameStats::Samples(Part part) const {
  switch (part) {
    case Part::Game:
      return gameMs_;
    case Part::Draw:
      return drawMs_;
    case Part::Present:
      return presentMs_;
    default:
      return frameMs_;
  }
}

FrameStats::Clock::time_point FrameStats::LoadTime() {
  return g_loadTime;
}

void FrameStats::AddFrame(double seconds, double gameSeconds, double drawSeconds,
                          double presentSeconds) {
  if (frameMs_.size() >= kMaxSamples) {
    ++dropped_;
    return;
  }
  frameMs_.push_back(static_cast<float>(seconds * 1000.0));
  gameMs_.push_back(static_cast<float>(gameSeconds * 1000.0));
  drawMs_.push_back(static_cast<float>(drawSeconds * 1000.0));
  presentMs_.push_back(static_cast<float>(presentSeconds * 1000.0));
}

void FrameStats::FirstFrameShown() {
  // Negative means no frame has been shown yet; Report then prints -1 ms.
  if (firstFrameMs_ >= 0.0) return;
  firstFrameMs_ = std::chrono::duration<double, std::milli>(Clock::now() - processStart_).count();
}

double FrameStats::PercentileMs(double p) const {
  return PercentileMs(Part::Frame, p);
}

double FrameStats::PercentileMs(Part part, double p) const {
  const std::vector<float>& samples = Samples(part);
  if (samples.empty()) return 0.0;
  // The copy keeps the samples in frame order, since nth_element reorders its input. Each query
  // writes this one buffer although it is const, so two must not overlap.
  sorted_ = samples;
  // Nearest rank, without interpolation: of 101 samples, p99 is index 99, the second largest; of
  // 4, p50 is rank 1.5, rounded to index 2.
  const double rank = std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(sorted_.size() - 1);
  const size_t i = static_cast<size_t>(std::llround(rank));
  std::nth_element(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(i),
                   sorted_.end());
  return sorted_[i];
}

double FrameStats::MedianMs() const {
  return PercentileMs(50.0);
}

double FrameStats::MaxMs() const {
  return frameMs_.empty() ? 0.0 : *std::max_element(frameMs_.begin(), frameMs_.end());
}

double FrameStats::PeakResidentMb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // Six is the length of "VmHWM:"; stod skips the blanks and stops at the unit, so "62669 kB"
    // gives 61.2.
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;  // kB
  }
  return 0.0;
}

std::string FrameStats::Report() const {
  char buf[384];
  std::snprintf(buf, sizeof buf,
                "frames %zu  frame ms median %.2f p99 %.2f max %.2f  (game %.2f / %.2f, draw "
                "%.2f / %.2f, present %.2f / %.2f)  first frame %.0f ms  peak RSS %.1f MB",
                frames(), MedianMs(), PercentileMs(99.0), MaxMs(), PercentileMs(Part::Game, 50),
                PercentileMs(Part::Game, 99), PercentileMs(Part::Draw, 50),
                PercentileMs(Part::Draw, 99), PercentileMs(Part::Present, 50),
                PercentileMs(Part::Present, 99), firstFrameMs_, PeakResidentMb());
  return buf;
}

}  // namespace desktop
