#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound/SoundTypes.h"

namespace platform::sound {

// What the game posted, kept for tests and tools: a count per event of the bank and the last
// kSize posts. Main thread only; recording allocates nothing once the bank's counts are sized.
class PostLog {
 public:
  static constexpr size_t kSize = 64;

  struct Record {
    int event = -1;  // index in the bank
    PlayingId id = 0;
    int64_t sample = 0;  // the clock when it was posted
  };

  // Forgets everything; a bank of `events` events is counted from now.
  void Reset(size_t events);
  void Add(int event, PlayingId id, int64_t sample);

  // Posts of the event since the last Reset (0 for an index outside the bank).
  uint64_t count(int event) const;
  // The last posts, newest first: back = 0 is the latest. Null past the log: after 70 posts,
  // back 0..63 are posts 69 down to 6.
  const Record* recent(size_t back) const;
  uint64_t total() const { return total_; }

 private:
  std::vector<uint64_t> counts_;
  std::array<Record, kSize> recent_{};
  uint64_t total_ = 0;
};

}  // namespace platform::sound
