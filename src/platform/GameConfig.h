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
//     "leaderboardId": "beatsweep.highscores",
//     "adStoreId": "3817264",
//     "adMode": "ok",
//     "adReadySeconds": "1.5",
//     "socialLink": "https://beatsweep.example.org/community",
//     "leaderboardUrl": ""
//   }
//
// Every key must be a known one with a string value that passes the key's check. Whatever is
// wrong (no file, not a regular file, too large, bad JSON with its line and column, a number
// out of range, nesting too deep, an unknown key, a wrong type, a bad value)
// is logged as one error line naming the file, the key and the fix, and that key keeps its
// built-in default, so the game still starts and plays.
//
// To add a setting: a member here, its default, and one row in Keys() in GameConfig.cpp.
class GameConfig {
 public:
  static constexpr const char* kFileName = "config.json";
  // The file holds a handful of short settings; anything larger is not it (--config /dev/zero
  // or a log file given by mistake) and is refused before it is read.
  static constexpr long kMaxFileBytes = 64 * 1024;

  // The games platform's id of the high-score leaderboard.
  std::string leaderboardId = "beatsweep.highscores";
  // The game's social page, opened by the menu's social button: an https address.
  std::string socialLink = "https://beatsweep.example.org/community";
  // The game's identifier registered with the advertising service: digits only.
  std::string adStoreId = "3817264";
  // How the advertising service behaves, for players and tests: "ok" (videos play to the end
  // unless closed), "skip" (each video closes itself before its end), "fail" (a show fails),
  // "never" (no placement ever becomes ready), "none" (placements have no content).
  std::string adMode = "ok";
  // Real seconds after the service starts, and after each show, until a placement is ready.
  std::string adReadySeconds = "1.5";
  // The shared leaderboard service, "http://host:port" (beatsweep-leaderboard); "" keeps the
  // board in a file beside the progress, as a game with no service does.
  std::string leaderboardUrl = "";

  // The process's configuration, built-in defaults until something loads into it.
  static GameConfig& Current();
  // Back to the built-in defaults (tests, a new process start).
  static void Reset();

  // The assets folder's config.json (see AssetPath).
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

  // adReadySeconds as a number (the check guarantees it parses).
  double AdReadySeconds() const;

  // The known names, comma-separated, for help texts.
  // Why `value` cannot be the setting `name` ("an https:// address, such as ..."), or "" when
  // it can; the command line checks its overrides with it before the game starts.
  static std::string ValueProblem(std::string_view name, std::string_view value);
  static std::string KnownNames();
};

}  // namespace platform
