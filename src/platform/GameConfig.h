#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The game's settings that are not progress: identifiers of the outside services and links.
// They live in one JSON file, assets/config.json, read at start, and each can be overridden
// from the command line as "name=value":
//
//   {
//     "leaderboardId": "beatsweep.highscores"
//   }
//
// Every key must be a known one with a string value that passes the key's check. Whatever is
// wrong (no file, bad JSON with its line and column, an unknown key, a wrong type, a bad value)
// is logged as one error line naming the file, the key and the fix, and that key keeps its
// built-in default, so the game still starts and plays.
//
// To add a setting: a member here, its default, and one row in Keys() in GameConfig.cpp.
class GameConfig {
 public:
  static constexpr const char* kFileName = "config.json";

  // The games platform's id of the high-score leaderboard.
  std::string leaderboardId = "beatsweep.highscores";

  // The process's configuration, built-in defaults until something loads into it.
  static GameConfig& Current();
  // Back to the built-in defaults (tests, a new process start).
  static void Reset();

  // The installed assets folder's config.json (BEATSWEEP_ASSET_DIR at build time, or
  // $BEATSWEEP_ASSET_DIR when set).
  static std::filesystem::path DefaultFile();

  // Reads `file` over the current values. True when it was read without any problem.
  bool LoadFile(const std::filesystem::path& file);
  // Reads JSON text; `source` names it in messages.
  bool LoadText(std::string_view text, std::string_view source);
  // One command-line override, "name=value". False, with one error line that lists the known
  // names, when the name is unknown, the '=' is missing or the value fails the key's check;
  // the value is then left as it was.
  bool ApplyOverride(std::string_view assignment);
  // Every override in turn; true when all applied.
  bool ApplyOverrides(const std::vector<std::string>& assignments);

  // The known names, comma-separated, for help texts.
  static std::string KnownNames();
};

}  // namespace platform
