/*
 * Works out which folder holds the preferences and, when asked, makes it on disk. Locate only
 * picks a path from the argument, the environment or the home folder; Prepare calls it, has
 * DataFolder create the folder, and turns either failure into one logged error and an empty path.
 * The home lookup and the folder creation are DataFolder's, so a change to them there affects this
 * folder too.
 */
#include "platform/preferences/ConfigFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "engine/Log.h"
#include "platform/settings/DataFolder.h"

namespace platform {
namespace {
constexpr engine::LogTopic kLog{"preferences"};

std::string_view Env(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable gives null, which a string_view must not be built from; unset and empty look
  // the same to callers.
  return value ? std::string_view(value) : std::string_view{};
}

void FailPrepare(const std::filesystem::path& folder, const std::string& why) {
  kLog.Error("Cannot use the config folder \"" + folder.string() + "\": " + why +
             ". Preferences are kept in memory this run; pick another folder with "
             "--config-dir or " +
             ConfigFolder::kEnvVariable + ".");
}

}  // namespace

std::filesystem::path ConfigFolder::Locate(std::string_view explicitFolder) {
  if (!explicitFolder.empty()) return std::filesystem::path(explicitFolder);
  if (const std::string_view dir = Env(kEnvVariable); !dir.empty())
    return std::filesystem::path(dir);
  if (const std::string_view xdg = Env("XDG_CONFIG_HOME"); !xdg.empty() && xdg.front() == '/')
    return std::filesystem::path(xdg) / "beatsweep";
  const std::string home = DataFolder::HomeFolder();
  // Without this check the joined path would be the relative ".config/beatsweep", under whatever
  // folder the game was started in.
  if (home.empty()) return {};
  return std::filesystem::path(home) / ".config" / "beatsweep";
}

std::filesystem::path ConfigFolder::Prepare(std::string_view explicitFolder) {
  const std::filesystem::path folder = Locate(explicitFolder);
  if (folder.empty()) {
    kLog.Error(std::string("Cannot find a config folder: no home folder is known. Set ") +
               kEnvVariable + " or pass --config-dir.");
    return {};
  }
  if (const std::string problem = DataFolder::MakePrivateFolders(folder); !problem.empty()) {
    FailPrepare(folder, problem);
    return {};
  }
  return folder;
}

}  // namespace platform
