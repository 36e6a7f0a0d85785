#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace platform {

// Where the game's shipped files live (the configuration, the sound bank, the sprites): the
// first of these folders that holds config.json.
//
//   1. beside the executable, as installed: <folder of the running program>/../share/beatsweep
//      for `cmake --install` under any prefix (/usr/games/beatsweep reads /usr/share/beatsweep,
//      ~/games/bin/beatsweep reads ~/games/share/beatsweep), so a copy installed over a build
//      never reads that build's tree;
//   2. the source tree's assets folder the build was configured with (left out of a packaging
//      build, whose executables must not depend on the machine they were built on);
//   3. the folder named by the environment variable BEATSWEEP_ASSET_DIR, for an executable that
//      was moved away from its assets.
//
// When none holds config.json the answer is the variable's folder if it is set, else the build
// tree's, else the installed one, so the reader's error names a folder to fix. A variable that
// names another folder than the one chosen gets one warning (once for each value), naming both.
//
// Read on every call, not cached (but for the program's own location), so a test may set the
// variable between two lookups.
std::filesystem::path AssetFolder();
// `relative` (forward slashes) inside AssetFolder().
std::filesystem::path AssetPath(std::string_view relative);

// The rule above on given candidates, in order (empty paths are skipped): the first that holds
// config.json, else `fallback`.
std::filesystem::path FirstAssetFolder(const std::vector<std::filesystem::path>& candidates,
                                       const std::filesystem::path& fallback);

}  // namespace platform
