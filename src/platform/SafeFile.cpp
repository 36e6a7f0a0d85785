#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace platform::safe_file {

std::string Reason(int err) {
  return std::system_category().message(err);
}

std::string Quoted(const std::filesystem::path& p) {
  return "\"" + p.string() + "\"";
}

// Reads the whole file into `out`. Returns 0 or an errno value (ENOENT: no file).
int ReadWhole(const std::filesystem::path& file, std::string& out, off_t maxBytes) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (st.st_size > maxBytes) {
    err = EFBIG;
  }
  char buf[4096];
  while (err == 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      if (out.size() > static_cast<std::size_t>(maxBytes)) err = EFBIG;
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      err = errno;
    }
  }
  ::close(fd);
  return err;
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

// Whole replacement: temp file, sync, rename over, sync the folder. "" on success.
std::string WriteAndReplace(const std::filesystem::path& path, const std::string& text) {
  const std::filesystem::path temp = path.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return "creating " + Quoted(temp) + " failed (" + Reason(errno) + ")";
  auto fail = [&](const char* what, int err, bool open) {
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    return std::string(what) + " " + Quoted(temp) + " failed (" + Reason(err) + ")";
  };
  if (!WriteAll(fd, text)) return fail("writing", errno, true);
  if (::fsync(fd) != 0) return fail("syncing", errno, true);
  if (::close(fd) != 0) return fail("closing", errno, false);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return "renaming " + Quoted(temp) + " over it failed (" + Reason(err) + ")";
  }
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return {};  // the file is in place; only its durability is in doubt
  ::fsync(dirFd);
  ::close(dirFd);
  return {};
}

}  // namespace platform::safe_file
