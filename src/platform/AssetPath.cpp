#include "platform/AssetPath.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "engine/Log.h"
#include "platform/LogText.h"

namespace platform {

namespace {

constexpr engine::LogTopic kLog{"assets"};

// The installed assets relative to the installed executable's folder, from the install layout
// (cmake/Install.cmake); this default is that layout's.
#ifndef BEATSWEEP_INSTALLED_ASSETS
#define BEATSWEEP_INSTALLED_ASSETS "../share/beatsweep"
#endif

bool HoldsAssets(const std::filesystem::path& folder) {
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_regular_file(folder / "config.json", ec);
}

// <folder of the running program>/<installed assets>; empty where the program cannot tell where
// it is (the browser's page has no executable file).
const std::filesystem::path& InstalledFolder() {
  static const std::filesystem::path folder = [] {
#ifdef __EMSCRIPTEN__
    return std::filesystem::path();
#else
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return std::filesystem::path();
    return (self.parent_path() / BEATSWEEP_INSTALLED_ASSETS).lexically_normal();
#endif
  }();
  return folder;
}

}  // namespace

std::filesystem::path FirstAssetFolder(const std::vector<std::filesystem::path>& candidates,
                                       const std::filesystem::path& fallback) {
  for (const std::filesystem::path& folder : candidates)
    if (HoldsAssets(folder)) return folder;
  return fallback;
}

std::filesystem::path AssetFolder() {
  const char* env = std::getenv("BEATSWEEP_ASSET_DIR");
  const std::filesystem::path variable = env && *env ? std::filesystem::path(env) : "";
#ifdef BEATSWEEP_ASSET_DIR
  const std::filesystem::path buildTree = BEATSWEEP_ASSET_DIR;
#else
  const std::filesystem::path buildTree;
#endif
  const std::filesystem::path& installed = InstalledFolder();
  // With no assets anywhere, the folder the reader's error will name.
  std::filesystem::path fallback = installed;
  if (!buildTree.empty()) fallback = buildTree;
  if (!variable.empty()) fallback = variable;
  const std::filesystem::path chosen = FirstAssetFolder({installed, buildTree, variable}, fallback);
  if (!variable.empty() && chosen != variable) {
    // Once per value: the folder is looked up a few times at every start.
    static std::filesystem::path warnedAbout;
    std::error_code ec;
    if (variable != warnedAbout && !std::filesystem::equivalent(chosen, variable, ec)) {
      warnedAbout = variable;
      kLog.Warning("BEATSWEEP_ASSET_DIR " + LogQuoted(variable.string(), 240) +
                   " is not used: the assets at " + LogQuoted(chosen.string(), 240) +
                   " come first (installed beside the game, or the build's own). Unset the "
                   "variable, or run a copy of the game that has no assets of its own.");
    }
  }
  return chosen;
}

std::filesystem::path AssetPath(std::string_view relative) {
  // An absolute `relative` replaces the folder, by the rule of operator/.
  return AssetFolder() / std::filesystem::path(relative);
}

}  // namespace platform
