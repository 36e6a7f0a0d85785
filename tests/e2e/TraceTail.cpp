/*
 * Follows a growing file by remembering how many bytes were read and holding back the unfinished
 * last line between calls.
 */
#include "TraceTail.h"

#include <fstream>

std::vector<nlohmann::json> TraceTail::ReadNew() {
  std::vector<nlohmann::json> lines;
  std::ifstream in(file_, std::ios::binary);
  if (!in) return lines;
  in.seekg(static_cast<std::streamoff>(offset_));
  std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Counts the unfinished tail too: partial_ keeps those bytes, so the next call must not read
  // them again.
  offset_ += chunk.size();
  partial_ += chunk;
  size_t start = 0;
  for (size_t nl = partial_.find('\n'); nl != std::string::npos; nl = partial_.find('\n', start)) {
    nlohmann::json line = nlohmann::json::parse(
        partial_.begin() + static_cast<std::ptrdiff_t>(start),
        partial_.begin() + static_cast<std::ptrdiff_t>(nl), nullptr, /*allow_exceptions=*/false);
    if (!line.is_discarded()) {
      lines.push_back(line);
      all_.push_back(std::move(line));
    }
    start = nl + 1;
  }
  partial_.erase(0, start);
  return lines;
}
