/*
 * Keeps posts in a table whose occupied slots are mirrored in the bits of inUse_. Fill takes a
 * record from the spares or makes one, Get hands out shared copies, and Release empties the record
 * and returns it to the spares.
 */
#include "platform/sound/PostingSlots.h"

#include <bit>

namespace platform::sound {

int32_t PostingSlots::FreeSlot() const {
  // A full mask would give 64, which is no slot. With slots 0, 1 and 3 taken, the count of low
  // ones gives 2.
  if (inUse_ == ~uint64_t{0}) return -1;
  return std::countr_one(inUse_);
}

void PostingSlots::Fill(int32_t slot, PlayingId id, int event, engine::ObjectHandle owner,
                        uint32_t mask, SoundCallback callback, Cookie cookie) {
  if (slot < 0 || slot >= kMaxPostings) return;
  std::shared_ptr<EventPosting> p;
  if (!spare_.empty()) {
    p = std::move(spare_.back());
    spare_.pop_back();
  } else {
    p = std::make_shared<EventPosting>();
  }
  p->id = id;
  p->event = event;
  p->owner = owner;
  p->mask = mask;
  p->callback = std::move(callback);
  p->cookie = std::move(cookie);
  postings_[static_cast<size_t>(slot)] = std::move(p);
  inUse_ |= uint64_t{1} << static_cast<unsigned>(slot);
}

std::shared_ptr<const EventPosting> PostingSlots::Get(int32_t slot) const {
  if (slot < 0 || slot >= kMaxPostings) return nullptr;
  return postings_[static_cast<size_t>(slot)];
}

void PostingSlots::Release(int32_t slot) {
  if (slot < 0 || slot >= kMaxPostings) return;
  const auto s = static_cast<size_t>(slot);
  // Moving the pointer out empties the slot, so a use count of 1 below means that nobody else
  // holds the record.
  std::shared_ptr<EventPosting> p = std::const_pointer_cast<EventPosting>(std::move(postings_[s]));
  inUse_ &= ~(uint64_t{1} << s);
  // Only a record nobody else still reads (a callback running now holds a copy).
  if (!p || p.use_count() != 1 || spare_.size() == spare_.capacity()) return;
  // Cleared now, so that a waiting spare does not keep the old post's callback and cookie alive.
  p->callback = nullptr;
  p->cookie.reset();
  p->owner.reset();
  spare_.push_back(std::move(p));
}

void PostingSlots::Clear() {
  postings_ = {};
  inUse_ = 0;
}

}  // namespace platform::sound
