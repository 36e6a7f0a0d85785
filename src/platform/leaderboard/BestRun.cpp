/*
 * Names the file that holds a board's best replay and turns its bytes into base64 text; the
 * functions share no state, and a failed read and an empty file both come back as an empty string.
 */
#include "platform/leaderboard/BestRun.h"

#include <cstdint>

#include "platform/SafeFile.h"

namespace platform {

std::filesystem::path BestRun::File(const std::filesystem::path& dataFolder,
                                    std::string_view board) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = "best-";
  for (const char c : board) {
    const auto u = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '-' || c == '_') {
      name += c;
    } else {
      // Escaping '%' as well keeps two ids apart: "a/b" becomes "a%2Fb", while a literal "a%2Fb"
      // becomes "a%252Fb".
      name += '%';
      name += kHex[u >> 4];
      name += kHex[u & 15];
    }
  }
  return dataFolder / (name + ".replay");
}

std::string BestRun::Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The last group may hold 1 or 2 bytes; v stays zero below them and '=' stands in for the
    // missing ones, so "M" gives "TQ==".
    const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (n > 1) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (n > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[v & 63] : '=';
  }
  return out;
}

std::string BestRun::ReadBase64(const std::filesystem::path& file) {
  std::string bytes;
  if (file.empty() || safe_file::ReadWhole(file, bytes, kMaxBytes) != 0) return {};
  return Base64(bytes);
}

}  // namespace platform
