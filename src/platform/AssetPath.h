#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// Where the game's shipped files live: the folder named by the environment variable
// BEATSWEEP_ASSET_DIR when it is set and not empty, else the assets folder the build was
// configured with. Every reader of a shipped file (the configuration, the sound bank, the
// sprites' manifest) asks here, so one variable moves them all:
//
//   BEATSWEEP_ASSET_DIR=/opt/beatsweep/assets  ->  AssetPath("sound/bank.json")
//                                                  == "/opt/beatsweep/assets/sound/bank.json"
//
// Read on every call, not cached, so a test may set the variable between two lookups.
std::filesystem::path AssetFolder();
// `relative` (forward slashes) inside AssetFolder().
std::filesystem::path AssetPath(std::string_view relative);

}  // namespace platform
