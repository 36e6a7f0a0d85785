/*
 * Counts posts per event and writes each one into a ring at total_ modulo kSize, overwriting the
 * oldest.
 */
#include "platform/sound/PostLog.h"

namespace platform::sound {

void PostLog::Reset(size_t events) {
  counts_.assign(events, 0);
  recent_ = {};
  total_ = 0;
}

void PostLog::Add(int event, PlayingId id, int64_t sample) {
  // An index outside the bank is not counted, yet still enters the ring and the total.
  if (event >= 0 && static_cast<size_t>(event) < counts_.size())
    counts_[static_cast<size_t>(event)]++;
  recent_[total_ % kSize] = {event, id, sample};
  total_++;
}

uint64_t PostLog::count(int event) const {
  if (event < 0 || static_cast<size_t>(event) >= counts_.size()) return 0;
  return counts_[static_cast<size_t>(event)];
}

const PostLog::Record* PostLog::recent(size_t back) const {
  if (back >= kSize || back >= total_) return nullptr;
  // After 70 posts, back = 0 reads entry 69 % 64 = 5.
  return &recent_[(total_ - 1 - back) % kSize];
}

}  // namespace platform::sound
