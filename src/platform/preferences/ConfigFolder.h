#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// The folder where the game keeps the player's preferences (preferences.json): the same rules
// as the data folder (DataFolder), with the config variables instead of the data ones.
//
// Chosen in this order, the first that gives a path winning:
//   1. an explicit folder, e.g. from the command line's config-folder flag;
//   2. the environment variable BEATSWEEP_CONFIG_DIR;
//   3. $XDG_CONFIG_HOME/beatsweep, when XDG_CONFIG_HOME is an absolute path (the XDG rule: a
//      relative value is ignored);
//   4. $HOME/.config/beatsweep (HOME, or the account's home folder when HOME is unset).
// An empty value counts as not given. So with no flag, BEATSWEEP_CONFIG_DIR unset and
// XDG_CONFIG_HOME=/tmp/c, the folder is /tmp/c/beatsweep.
class ConfigFolder {
 public:
  static constexpr const char* kEnvVariable = "BEATSWEEP_CONFIG_DIR";
  static constexpr const char* kPreferencesFileName = "preferences.json";

  // The folder by the order above, without touching the disk. Empty only when no home folder
  // can be found either.
  static std::filesystem::path Locate(std::string_view explicitFolder = {});
  // Locate() and then create the folder and its missing parents, each new one with mode 0700.
  // On failure logs one error naming the folder, the reason and the fix, and returns an empty
  // path (the preferences then live in memory for the run).
  static std::filesystem::path Prepare(std::string_view explicitFolder = {});

  static std::filesystem::path PreferencesFile(const std::filesystem::path& folder) {
    return folder / kPreferencesFileName;
  }
};

}  // namespace platform
