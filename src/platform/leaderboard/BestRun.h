#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The replay of the player's best run on a board, kept beside the progress: the executable
// writes it at each new best score, and the shared board's client sends it with the score.
class BestRun {
 public:
  // The largest replay file sent or watched: the service's bound on a replay.
  static constexpr long kMaxBytes = 2 << 20;

  // "<folder>/best-<board>.replay", the board id with every byte but letters, digits, '.', '-'
  // and '_' written as %XX ("best-beatsweep.highscores.replay").
  static std::filesystem::path File(const std::filesystem::path& dataFolder,
                                    std::string_view board);
  // Standard base64 (RFC 4648, padded), as the service reads a submission's replay.
  static std::string Base64(std::string_view bytes);
  // The file's bytes in base64, or "" when there is none (or it cannot be read, or it is larger
  // than the service would take).
  static std::string ReadBase64(const std::filesystem::path& file);
};

}  // namespace platform
