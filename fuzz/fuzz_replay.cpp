// The replay file's decoder on any bytes: never crashes, never allocates more than the file's
// own limits, and whatever it accepts encodes to a file that decodes to the same replay.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/run/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Replay replay;
  if (!Replay::Decode(bytes, replay).empty()) return 0;
  Replay back;
  if (!Replay::Decode(replay.Encode(), back).empty()) std::abort();
  // NaN deltas or positions compare unequal to themselves: compare the bytes instead.
  if (back.Encode() != replay.Encode()) std::abort();
  return 0;
}
