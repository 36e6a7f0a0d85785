#include "platform/settings/DataFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "engine/Log.h"

namespace platform {
namespace {
constexpr engine::LogTopic kLog{"settings"};

// The variable's value, or empty when it is unset or set to "".
std::string_view Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view{};
}

// One line for a folder that cannot hold the progress: the folder, where it came from, what is
// wrong and how to pick another. With BEATSWEEP_DATA_DIR=/f/x and /f a file:
//   Cannot use the data folder "/f/x" (from BEATSWEEP_DATA_DIR): "/f" exists and is not a
//   folder. Set BEATSWEEP_DATA_DIR to another folder, or pass --data-dir DIR.
void FailPrepare(const std::filesystem::path& folder, std::string_view explicitFolder,
                 const std::string& why) {
  std::string from, fix;
  if (!explicitFolder.empty()) {
    from = "--data-dir";
    fix = "Pass another folder with --data-dir DIR.";
  } else if (!Env(DataFolder::kEnvVariable).empty()) {
    from = DataFolder::kEnvVariable;
    fix = std::string("Set ") + DataFolder::kEnvVariable +
          " to another folder, or pass --data-dir DIR.";
  } else {
    from = !Env("XDG_DATA_HOME").empty() && Env("XDG_DATA_HOME").front() == '/' ? "XDG_DATA_HOME"
                                                                                : "the home folder";
    fix = std::string("Pass another folder with --data-dir DIR (or set ") +
          DataFolder::kEnvVariable + ").";
  }
  kLog.Error("Cannot use the data folder \"" + folder.string() + "\" (from " + from + "): " + why +
             ". " + fix);
}

// Anyone who may write the data folder may swap the progress files: say so once, so a player
// whose folder came out of a careless copy (mode 0777, or owned by root after sudo) learns it.
void WarnIfShared(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return;
  std::string why;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
  if (st.st_uid != ::geteuid())
    why = "it belongs to user id " + std::to_string(st.st_uid) + ", not to you (" +
          std::to_string(::geteuid()) + ")";
  else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    why = std::string("other users may write to it (mode ") + mode + ")";
  if (why.empty()) return;
  kLog.Warning("The data folder \"" + folder.string() + "\" is not yours alone: " + why +
               ", so someone else could change your progress. Fix it with chown and "
               "chmod 700, or pick another folder with --data-dir DIR.");
}

}  // namespace

std::string DataFolder::HomeFolder() {
  if (const std::string_view home = Env("HOME"); !home.empty()) return std::string(home);
  std::vector<char> buf(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] != '\0') {
    return found->pw_dir;
  }
  return {};
}

std::string DataFolder::MakePrivateFolders(const std::filesystem::path& folder) {
  // mkdir -p, one component at a time, so that every folder made here gets 0700.
  std::filesystem::path partial;
  for (const auto& part : folder.lexically_normal()) {
    partial /= part;
    if (part.empty()) continue;  // the trailing "" of a path that ends in '/'
    if (::mkdir(partial.c_str(), 0700) == 0) continue;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(partial.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      return "\"" + partial.string() + "\" exists and is not a folder";
    }
    return "creating \"" + partial.string() + "\" failed (" + std::system_category().message(err) +
           ")";
  }
  if (::access(folder.c_str(), R_OK | X_OK) != 0)
    return "it cannot be read (" + std::system_category().message(errno) + ")";
  return "";
}

std::filesystem::path DataFolder::Locate(std::string_view explicitFolder) {
  if (!explicitFolder.empty()) return std::filesystem::path(explicitFolder);
  if (const std::string_view dir = Env(kEnvVariable); !dir.empty()) {
    return std::filesystem::path(dir);
  }
  if (const std::string_view xdg = Env("XDG_DATA_HOME"); !xdg.empty() && xdg.front() == '/') {
    return std::filesystem::path(xdg) / "beatsweep";
  }
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return std::filesystem::path(home) / ".local" / "share" / "beatsweep";
}

std::filesystem::path DataFolder::Prepare(std::string_view explicitFolder) {
  const std::filesystem::path folder = Locate(explicitFolder);
  if (folder.empty()) {
    kLog.Error(std::string("Cannot find a data folder: no home folder is known. Pass "
                           "--data-dir DIR or set ") +
               kEnvVariable + ".");
    return {};
  }

  // A folder we may read but not write (a read-only disk, a copy from a backup) still holds
  // good progress: it is used, and the settings store loads it and says once that saving is
  // off. Only a folder we cannot even enter is refused.
  if (const std::string problem = MakePrivateFolders(folder); !problem.empty()) {
    FailPrepare(folder, explicitFolder, problem);
    return {};
  }
  WarnIfShared(folder);
  return folder;
}

}  // namespace platform
