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

namespace platform {
namespace {

std::string_view Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view{};
}

std::string HomeFolder() {
  if (const std::string_view home = Env("HOME"); !home.empty()) return std::string(home);
  std::vector<char> buf(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] != '\0')
    return found->pw_dir;
  return {};
}

void FailPrepare(const std::filesystem::path& folder, const std::string& why) {
  engine::Log::Error("Cannot use the config folder \"" + folder.string() + "\": " + why +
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
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return std::filesystem::path(home) / ".config" / "beatsweep";
}

std::filesystem::path ConfigFolder::Prepare(std::string_view explicitFolder) {
  const std::filesystem::path folder = Locate(explicitFolder);
  if (folder.empty()) {
    engine::Log::Error(std::string("Cannot find a config folder: no home folder is known. Set ") +
                       kEnvVariable + " or pass --config-dir.");
    return {};
  }
  // mkdir -p, one component at a time, so that every folder made here gets 0700.
  std::filesystem::path partial;
  for (const auto& part : folder.lexically_normal()) {
    partial /= part;
    if (part.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) == 0) continue;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(partial.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      FailPrepare(folder, "\"" + partial.string() + "\" exists and is not a folder");
      return {};
    }
    FailPrepare(folder, "creating \"" + partial.string() + "\" failed (" +
                            std::system_category().message(err) + ")");
    return {};
  }
  if (::access(folder.c_str(), R_OK | X_OK) != 0) {
    FailPrepare(folder, "it cannot be read (" + std::system_category().message(errno) + ")");
    return {};
  }
  return folder;
}

}  // namespace platform
