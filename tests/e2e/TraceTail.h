#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

// Reads a run's trace (one JSON object per line) while the game is still appending to it: each
// call returns the lines completed since the last call, parsed. A line without its newline yet
// waits for the next call; a line that does not parse is skipped.
class TraceTail {
 public:
  explicit TraceTail(std::filesystem::path file) : file_(std::move(file)) {}

  std::vector<nlohmann::json> ReadNew();
  // Every line read so far, in order.
  const std::vector<nlohmann::json>& all() const { return all_; }

 private:
  std::filesystem::path file_;
  std::uintmax_t offset_ = 0;
  std::string partial_;
  std::vector<nlohmann::json> all_;
};
