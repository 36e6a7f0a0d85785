#include "platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <system_error>

#include "engine/Log.h"
#include "platform/LogText.h"

#ifdef __EMSCRIPTEN__
// The browser build's file system has no renameat2: it answers as a file system that cannot
// refuse to replace does, and MoveAside checks for the name first.
#define RENAME_NOREPLACE 1
static int renameat2(int, const char*, int, const char*, unsigned) {
  errno = ENOSYS;
  return -1;
}
#endif

namespace platform::safe_file {

namespace {
constexpr engine::LogTopic kLog{"files"};
}  // namespace

std::string Reason(int err) {
  return std::system_category().message(err);
}

std::string Quoted(const std::filesystem::path& p) {
  return LogQuoted(p.string(), 240);
}

int ReadWhole(const std::filesystem::path& file, std::string& out, off_t maxBytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever. It has no
  // effect on reading a regular file, the only kind read below.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    err = kNotRegularFile;
  } else if (st.st_size > maxBytes) {
    err = EFBIG;
  }
  if (err == 0) out.reserve(out.size() + static_cast<std::size_t>(st.st_size));
  char buf[16384];
  while (err == 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      if (out.size() > static_cast<std::size_t>(maxBytes)) err = EFBIG;  // it grew meanwhile
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      err = errno;
    }
  }
  ::close(fd);
  return err;
}

std::string ReadProblem(int err, off_t maxBytes) {
  if (err == kNotRegularFile) return "is not a regular file (a device, a pipe or a socket)";
  if (err == EISDIR) return "is a folder, not a file";
  if (err == EFBIG) return "is larger than " + std::to_string(maxBytes) + " bytes";
  return "cannot be read (" + Reason(err) + ")";
}

bool IsUnreadable(int err) {
  return err != 0 && err != ENOENT && err != EFBIG;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string UtcStamp() {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  return stamp;
}

std::filesystem::path MoveAside(const std::filesystem::path& file, std::string_view stamp,
                                std::string& error) {
  const std::string base = file.string() + ".damaged-" + std::string(stamp);

  for (int n = 1; n <= 1000; ++n) {
    const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return target;
    }
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS) {
      // The file system cannot refuse to replace; check first. Only this process writes here.
      struct stat st {};
      if (::lstat(target.c_str(), &st) == 0) continue;
      if (::rename(file.c_str(), target.c_str()) == 0) return target;
    }
    error = Reason(errno);
    return {};
  }
  error = "a thousand damaged copies with this time stamp already exist";
  return {};
}

std::filesystem::path MoveAside(const std::filesystem::path& file, std::string& error) {
  return MoveAside(file, UtcStamp(), error);
}

int FileCalls::CreateTemp(std::string& name) {
  // mkostemp opens with O_CREAT | O_EXCL, which never follows a symlink, and mode 0600.
  return ::mkostemp(name.data(), O_CLOEXEC);
}

ssize_t FileCalls::Write(int fd, const void* bytes, std::size_t size) {
  return ::write(fd, bytes, size);
}

int FileCalls::Sync(int fd, const std::filesystem::path&) {
  return ::fsync(fd);
}

int FileCalls::Close(int fd) {
  return ::close(fd);
}

int FileCalls::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str());
}

int FileCalls::OpenFolder(const std::filesystem::path& folder) {
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::string TempPrefix(const std::filesystem::path& path) {
  return path.string() + ".tmp-";
}

namespace {

FileCalls& Calls();

// Creates a fresh temporary file beside `path`; -1 with errno set when the folder refuses or
// even 100 names were taken (someone is racing us). The six random letters come from
// mkostemp; pid and counter keep two writers on one folder apart.
int CreateTemp(const std::filesystem::path& path, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TempPrefix(path) + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + "-XXXXXX";
    const int fd = Calls().CreateTemp(temp);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// WriteAll through the calls in use.
bool WriteAllWith(FileCalls& calls, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = calls.Write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

FileCalls realCalls;
std::atomic<FileCalls*> currentCalls{&realCalls};

FileCalls& Calls() {
  return *currentCalls.load();
}

}  // namespace

std::string WriteAndReplace(const std::filesystem::path& path, const std::string& text,
                            const StepHook& hook, bool* stopped) {
  auto reached = [&](Step step) {
    if (!hook || hook(step)) return true;
    if (stopped) *stopped = true;
    return false;
  };
  static constexpr char kStopped[] = "the write was stopped by a test hook";
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // Messages name the folder, not the temporary's random name: the same failure at the next
  // try then reads the same, and is logged once.
  const std::string inFolder = " the temporary file in " + Quoted(folder);
  FileCalls& calls = Calls();
  std::string tempName;
  const int fd = CreateTemp(path, tempName);
  const std::filesystem::path temp = tempName;
  if (fd < 0) return "creating" + inFolder + " failed (" + Reason(errno) + ")";
  auto fail = [&](const char* what, int err, bool open) {
    if (open) calls.Close(fd);
    ::unlink(temp.c_str());
    return std::string(what) + inFolder + " failed (" + Reason(err) + ")";
  };
  const std::string_view all = text;
  const std::size_t half = all.size() / 2;
  if (!WriteAllWith(calls, fd, all.substr(0, half))) return fail("writing", errno, true);
  if (!reached(Step::TempHalfWritten)) {
    calls.Close(fd);
    return kStopped;
  }
  if (!WriteAllWith(calls, fd, all.substr(half))) return fail("writing", errno, true);
  if (calls.Sync(fd, temp) != 0) return fail("syncing", errno, true);
  if (calls.Close(fd) != 0) return fail("closing", errno, false);
  if (!reached(Step::TempSynced)) return kStopped;
  if (calls.Rename(temp, path) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return "renaming" + inFolder + " over it failed (" + Reason(err) + ")";
  }
  if (!reached(Step::Renamed)) return kStopped;
  // The rename is only durable once the folder's entry is on disk too.
  const int dirFd = calls.OpenFolder(folder);
  if (dirFd < 0) return "opening the folder " + Quoted(folder) + " failed (" + Reason(errno) + ")";
  // EINVAL: the file system cannot sync folders; there is nothing more we can do.
  const int syncErr = calls.Sync(dirFd, folder) == 0 ? 0 : errno;
  calls.Close(dirFd);
  if (syncErr != 0 && syncErr != EINVAL)
    return "syncing the folder " + Quoted(folder) + " failed (" + Reason(syncErr) + ")";
  return {};
}

int RemoveStaleTemps(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  const std::string name = path.filename().string();
  const std::string oldName = name + ".tmp";
  const std::string prefix = name + ".tmp-";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  const int dirFd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view entry = e->d_name;
    if (entry != oldName && !entry.starts_with(prefix)) continue;
    if (entry != oldName) {
      // "<pid>-<n>-XXXXXX": a process that is still alive may be writing it right now (a second
      // copy of the game on the same folder), so only a dead writer's temporaries go.
      const long pid = std::strtol(e->d_name + prefix.size(), nullptr, 10);
      if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
    }
    struct stat st {};
    // Judged relative to the folder, a symlink as itself, never by its target.
    if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::unlinkat(dirFd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

FileCalls* UseFileCalls(FileCalls* calls) {
  return currentCalls.exchange(calls ? calls : &realCalls);
}

std::string FolderNotWritable(const std::filesystem::path& folder) {
  const std::filesystem::path f = folder.empty() ? std::filesystem::path(".") : folder;
  if (::access(f.c_str(), W_OK | X_OK) == 0) return {};
  return Reason(errno);
}

void WarnReadOnlyOnce(const std::filesystem::path& folder, const std::string& why) {
  static std::mutex mutex;
  static std::set<std::string> warned;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!warned.insert(folder.string()).second) return;
  }
  kLog.Warning("The data folder " + Quoted(folder) + " cannot be written (" + why +
               "): progress is loaded but saving is off this session. Make the folder "
               "writable, or pick another with --data-dir DIR, to save again.");
}

}  // namespace platform::safe_file
