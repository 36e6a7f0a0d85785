#pragma once

#include <array>
#include <atomic>

namespace platform::sound {

// The newest copy of a value that one thread writes and one other thread reads, with no lock
// and no allocation: three buffers, of which the writer owns one, the reader one, and the third
// is swapped between them with a single atomic exchange. The writer fills Back() completely and
// publishes; the reader sees the newest whole copy, never a half-written one.
template <class T>
class LatestValue {
 public:
  // Writer: the copy to fill before Publish().
  T& Back() { return buffers_[back_]; }
  void Publish() { back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex; }

  // Reader: the newest published copy (the previous one again when nothing newer came).
  const T& Read() {
    if (middle_.load(std::memory_order_acquire) & kFresh)
      front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
    return buffers_[front_];
  }

 private:
  static constexpr unsigned kIndex = 3;
  static constexpr unsigned kFresh = 4;
  std::array<T, 3> buffers_{};
  unsigned back_ = 0;
  unsigned front_ = 1;
  std::atomic<unsigned> middle_{2};
};

}  // namespace platform::sound
