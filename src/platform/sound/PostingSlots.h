#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/SoundTypes.h"

namespace platform::sound {

// The main thread's table of the posts that asked for callbacks, one slot each. The thread
// that advances the clock names a post only by its slot number, so it never touches the shared
// record; a slot is taken when the post is sent and given back when its release (the last
// item the clock's side queues for it) reaches the main thread.
//
// Records of ended posts are kept for the next ones: once kMaxPostings records exist, posting
// during play makes no new one.
class PostingSlots {
 public:
  static constexpr int kMaxPostings = 64;  // one bit each in a 64-bit mask

  PostingSlots() { spare_.reserve(kMaxPostings); }

  // The lowest free slot, or -1 when all are in use. Nothing is taken until Fill.
  int32_t FreeSlot() const;
  // Takes `slot` for a post just sent.
  void Fill(int32_t slot, PlayingId id, int event, engine::ObjectHandle owner, uint32_t mask,
            SoundCallback callback, Cookie cookie);
  // The post in `slot`, or null. A copy: a callback may post again or load another bank.
  std::shared_ptr<const EventPosting> Get(int32_t slot) const;
  // Gives `slot` back, keeping its record for reuse when nothing else still holds it.
  void Release(int32_t slot);
  // Forgets every post (a new bank), keeping the spare records.
  void Clear();

 private:
  std::array<std::shared_ptr<const EventPosting>, kMaxPostings> postings_{};
  std::vector<std::shared_ptr<EventPosting>> spare_;
  uint64_t inUse_ = 0;  // bit per slot
};

}  // namespace platform::sound
