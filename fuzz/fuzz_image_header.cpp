// The picture header check on any bytes: never crashes or reads past the end, and a header it
// lets through gives a size the decoder may allocate.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/desktop/ImageHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using desktop::ImageHeader;
  const ImageHeader h =
      ImageHeader::Check(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!h.problem.empty()) return 0;
  if (h.width <= 0 || h.height <= 0 || h.width > ImageHeader::kMaxSide ||
      h.height > ImageHeader::kMaxSide || h.width * h.height > ImageHeader::kMaxPixels)
    std::abort();
  return 0;
}
