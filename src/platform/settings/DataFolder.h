#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The folder where the game keeps the player's data (the settings file, the local leaderboard).
//
// Chosen in this order, the first that gives a path winning:
//   1. an explicit folder, from the command line's --data-dir;
//   2. the environment variable BEATSWEEP_DATA_DIR;
//   3. $XDG_DATA_HOME/beatsweep, when XDG_DATA_HOME is an absolute path (the XDG rule: a
//      relative value is ignored);
//   4. $HOME/.local/share/beatsweep (HOME, or the account's home folder when HOME is unset).
// An empty value counts as not given. So with no flag, BEATSWEEP_DATA_DIR unset and
// XDG_DATA_HOME=/tmp/x, the folder is /tmp/x/beatsweep.
class DataFolder {
 public:
  static constexpr const char* kEnvVariable = "BEATSWEEP_DATA_DIR";
  static constexpr const char* kSettingsFileName = "settings.dat";

  // The folder by the order above, without touching the disk. Empty only when no home folder
  // can be found either.
  static std::filesystem::path Locate(std::string_view explicitFolder = {});

  // Locate() and then create the folder and its missing parents (like mkdir -p), each new one
  // with mode 0700 since the data is the player's own; existing folders are left as they are.
  // A folder that exists but cannot be written is still returned (the stores load from it and
  // say once that saving is off). A folder that belongs to another user or that others may
  // write gets one warning. On failure logs one error naming the folder, where it came from
  // (--data-dir, BEATSWEEP_DATA_DIR, ...), the reason and the fix, and returns an empty path.
  static std::filesystem::path Prepare(std::string_view explicitFolder = {});
  // Makes `folder` and its missing parents, each new one private to the user (0700), and checks
  // it can be entered and read. What is wrong, in words for a log line, or "" when all is well.
  static std::string MakePrivateFolders(const std::filesystem::path& folder);
  // $HOME, else the user's home from the password database; "" when neither is known.
  static std::string HomeFolder();

  // `folder`/settings.dat.
  static std::filesystem::path SettingsFile(const std::filesystem::path& folder) {
    return folder / kSettingsFileName;
  }
};

}  // namespace platform
