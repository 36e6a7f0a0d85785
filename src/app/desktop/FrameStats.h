#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

// The window's figures over a run: frame times (the work of each frame, pacing sleep left
// out), the time from the process's start to the first frame shown, and peak resident memory.
class FrameStats {
 public:
  using Clock = std::chrono::steady_clock;

  FrameStats();

  static Clock::time_point LoadTime();

  // Once per frame, after present, with the frame's work in seconds and the parts of it spent
  // in World::Frame (the game), in drawing, and in handing the picture to the display.
  void AddFrame(double seconds, double gameSeconds = 0.0, double drawSeconds = 0.0,
                double presentSeconds = 0.0);
  void FirstFrameShown();  // only the first call counts

  size_t frames() const { return frameMs_.size() + dropped_; }
  // Over every frame of the run (0 before the first).
  double MedianMs() const;
  double PercentileMs(double p) const;  // p in [0, 100]
  double MaxMs() const;
  enum class Part { Frame, Game, Draw, Present };
  double PercentileMs(Part part, double p) const;
  double timeToFirstFrameMs() const { return firstFrameMs_; }
  // VmHWM from /proc/self/status, in MB; 0 where that file does not exist.
  static double PeakResidentMb();

  // "frames 3600  frame ms median 1.92 p99 4.10 max 7.30  (game 0.40 / 1.10, draw
  // 1.20 / 2.50, present 0.20 / 0.90)  first frame 184 ms  peak RSS 61.2 MB", the parts as
  // median / p99.
  std::string Report() const;

 private:
  const std::vector<float>& Samples(Part part) const;

  std::vector<float> frameMs_, gameMs_, drawMs_, presentMs_;
  mutable std::vector<float> sorted_;
  uint64_t dropped_ = 0;  // frames past the kept samples (a day-long run)
  Clock::time_point processStart_;
  double firstFrameMs_ = -1.0;
};

}  // namespace desktop
