#include "app/desktop/ImageHeader.h"

namespace desktop {
namespace {

uint32_t Big32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

uint32_t Big16(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1]));
}

uint32_t Little32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// PNG: the signature, then the IHDR chunk (length 13) with width and height first.
bool Png(std::string_view b, ImageHeader& h) {
  static constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};
  if (!b.starts_with(kSignature)) return false;
  h.format = "PNG";
  if (b.size() < 24 || Big32(b, 8) != 13 || b.substr(12, 4) != "IHDR") {
    h.problem = "has a damaged PNG header (no IHDR chunk first)";
    return true;
  }
  h.width = Big32(b, 16);
  h.height = Big32(b, 20);
  return true;
}

// JPEG: markers from the start of the file until a start of frame (SOF0 to SOF15, less DHT,
// JPG and DAC), whose height and width follow the precision byte.
bool Jpeg(std::string_view b, ImageHeader& h) {
  if (b.size() < 3 || b.substr(0, 3) != std::string_view("\xFF\xD8\xFF", 3)) return false;
  h.format = "JPEG";
  size_t at = 2;
  while (at + 4 <= b.size()) {
    if (static_cast<unsigned char>(b[at]) != 0xFF) break;
    const auto marker = static_cast<unsigned char>(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;  // markers without a length
      continue;
    }
    const uint32_t length = Big16(b, at + 2);
    if (length < 2) break;
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7 || at + 9 > b.size()) break;
      h.height = Big16(b, at + 5);
      h.width = Big16(b, at + 7);
      if (h.width == 0 || h.height == 0) {
        // A height of 0 is allowed by the format (given later in the scan): not ours.
        h.problem = "gives no size in its JPEG header";
      }
      return true;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the scan or the end before any frame
    at += 2 + length;
  }
  h.problem = "has a damaged JPEG header (no frame header before the picture data)";
  return true;
}

// BMP: "BM", then the info header's width and height (signed 32-bit; a negative height means
// top-down rows).
bool Bmp(std::string_view b, ImageHeader& h) {
  if (!b.starts_with("BM")) return false;
  h.format = "BMP";
  if (b.size() < 26) {
    h.problem = "has a BMP header cut short";
    return true;
  }
  const uint32_t infoSize = Little32(b, 14);
  if (infoSize == 12) {  // the old core header: 16-bit sizes
    h.width = static_cast<unsigned char>(b[18]) | static_cast<unsigned char>(b[19]) << 8;
    h.height = static_cast<unsigned char>(b[20]) | static_cast<unsigned char>(b[21]) << 8;
    return true;
  }
  h.width = static_cast<int32_t>(Little32(b, 18));
  const int64_t height = static_cast<int32_t>(Little32(b, 22));
  h.height = height < 0 ? -height : height;
  return true;
}

}  // namespace

ImageHeader ImageHeader::Check(std::string_view bytes) {
  ImageHeader h;
  if (!Png(bytes, h) && !Jpeg(bytes, h) && !Bmp(bytes, h)) {
    h.problem = "is not a PNG, JPEG, BMP or SVG picture";
    return h;
  }
  if (!h.problem.empty()) return h;
  if (h.width <= 0 || h.height <= 0) {
    h.problem = "gives a size of " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                " pixels in its " + h.format + " header";
  } else if (h.width > kMaxSide || h.height > kMaxSide || h.width * h.height > kMaxPixels) {
    h.problem =
        "claims " + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels in its " +
        h.format + " header, more than the " + std::to_string(kMaxSide) + " a side and " +
        std::to_string(kMaxPixels / (1024 * 1024)) + " Mpx a picture may have; save it smaller";
  }
  return h;
}

}  // namespace desktop
