/*
 * Builds paths to shipped files from an environment override or a compile-time default.
 */
#include "platform/AssetPath.h"

#include <cstdlib>

#ifndef BEATSWEEP_ASSET_DIR
#define BEATSWEEP_ASSET_DIR "assets"
#endif

namespace platform {

std::filesystem::path AssetFolder() {
  const char* env = std::getenv("BEATSWEEP_ASSET_DIR");
  return env && *env ? std::filesystem::path(env) : std::filesystem::path(BEATSWEEP_ASSET_DIR);
}

std::filesystem::path AssetPath(std::string_view relative) {
  // An absolute `relative` replaces the folder, by the rule of operator/.
  return AssetFolder() / std::filesystem::path(relative);
}

}  // namespace platform
