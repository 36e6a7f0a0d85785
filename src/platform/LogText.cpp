/*
 * Builds the text in one pass: each step turns one input byte, or one multi-byte UTF-8 sequence,
 * into a piece that is appended whole or ends the output.
 */
#include "platform/LogText.h"

#include <cstdio>

namespace platform {
namespace {

// The length of the UTF-8 sequence starting at `s[i]`, or 0 when it is not a whole, valid one.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
  } else {
    // Continuation bytes, 0xC0, 0xC1 and 0xF5 upward cannot start a sequence.
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string LogText(std::string_view value, std::size_t maxBytes) {
  std::string out;
  out.reserve(value.size() < maxBytes ? value.size() + 8 : maxBytes + 8);
  for (std::size_t i = 0; i < value.size();) {
    const auto c = static_cast<unsigned char>(value[i]);
    std::string piece;
    std::size_t used = 1;
    if (c == '\n') {
      piece = "\\n";
    } else if (c == '\t') {
      piece = "\\t";
    } else if (c == '\r') {
      piece = "\\r";
    } else if (c == '"' || c == '\\') {
      piece = {'\\', static_cast<char>(c)};
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      piece = buf;
    } else if (c < 0x80) {
      piece = static_cast<char>(c);
    } else if (const std::size_t n = Utf8Length(value, i); n > 0) {
      piece = std::string(value.substr(i, n));
      used = n;
    } else {
      // Only this byte is used up, so the scan resumes at the next one and intact text after it
      // survives.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      piece = buf;
    }
    // The limit counts escaped bytes and the mark comes on top: with maxBytes 10 and 8 bytes out,
    // a 4-byte "\x1b" is left out and the result is 11 bytes.
    if (out.size() + piece.size() > maxBytes) {
      out += "…";
      return out;
    }
    out += piece;
    i += used;
  }
  return out;
}

// Quotes are added after the cut, so the result can reach maxBytes + 5 bytes.
std::string LogQuoted(std::string_view value, std::size_t maxBytes) {
  return "\"" + LogText(value, maxBytes) + "\"";
}

}  // namespace platform
