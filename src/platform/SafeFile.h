#pragma once

#include <sys/types.h>

#include <cstddef>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The pieces every file the game keeps on disk is written with: read whole, write whole, replace
// atomically (temp file, sync, rename over, sync the folder), and move a damaged file aside
// without ever replacing an earlier copy. Errors come back as text for one log line.
namespace platform::safe_file {

// ReadWhole's answer for a path that is not a regular file (a FIFO, a device such as /dev/zero,
// a socket): not an errno value, so it cannot be mistaken for one.
constexpr int kNotRegularFile = -1;

// strerror of an errno value.
std::string Reason(int err);
// The path in double quotes, for messages (control characters escaped, long paths cut).
std::string Quoted(const std::filesystem::path& p);
// Reads the whole file into `out`. Returns 0 or an errno value (ENOENT: no file; EFBIG: larger
// than maxBytes, so not one of ours; EISDIR: a folder) or kNotRegularFile. Never blocks on a
// FIFO and never reads a device: only regular files are read.
int ReadWhole(const std::filesystem::path& file, std::string& out, off_t maxBytes = 1 << 20);
// ReadWhole's error as words: "it is larger than 1048576 bytes", "it is not a regular file
// (a device, a pipe or a socket)", "it cannot be read (Permission denied)".
std::string ReadProblem(int err, off_t maxBytes);
// Whether a read error means the file is there but we may not (or cannot) read it, as opposed
// to a file whose bytes we read and found wrong. Permission errors, I/O errors and things that
// are not files are unreadable; only a file too large to be ours counts as damaged.
bool IsUnreadable(int err);
// Writes all of `bytes` to `fd`, retrying short writes. False with errno set on failure.
bool WriteAll(int fd, std::string_view bytes);
// "YYYYMMDD-HHMMSS" in UTC: the time in the name of every damaged copy moved aside, so that
// the copies of all the game's files sort and read alike ("settings.dat.damaged-20240501-101500").
std::string UtcStamp();
// Renames `file` to "<file>.damaged-<stamp>" (then "-2", "-3"...), never over an existing
// file. Returns the new path, or an empty path with `error` set.
std::filesystem::path MoveAside(const std::filesystem::path& file, std::string_view stamp,
                                std::string& error);
// The same with the time now (UtcStamp): what every file's loader uses.
std::filesystem::path MoveAside(const std::filesystem::path& file, std::string& error);

// Moments inside WriteAndReplace at which a test can stop it as if the process had died there.
enum class Step {
  TempHalfWritten,  // half the bytes are in the temporary file, nothing synced
  TempSynced,       // the temporary file is whole and synced; the old file is still in place
  Renamed,          // the new file is in place; the folder is not synced yet
};
// Returning false stops the write right there, without cleaning up.
using StepHook = std::function<bool(Step)>;

// The prefix of every temporary file made for `path`: "<path>.tmp-". Each write makes its own
// "<path>.tmp-<pid>-<n>-XXXXXX" with O_CREAT | O_EXCL (mkostemp), so a file or a symlink
// planted in the folder under a name we would use is never opened, let alone written through.
std::string TempPrefix(const std::filesystem::path& path);

// The system calls WriteAndReplace makes, one virtual each, so that a test can see their order
// (a kill keeps the page cache, so a missing sync passes every crash trial; only the order of
// the calls shows it) and make one fail (a full disk). Each call answers as the system call
// does: -1 with errno set on failure. Called on the writing thread; the default makes the real
// calls and nothing else.
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  // A fresh temporary from the template `name` (mkostemp: O_CREAT | O_EXCL, mode 0600); its fd.
  virtual int CreateTemp(std::string& name);
  virtual ssize_t Write(int fd, const void* bytes, std::size_t size);
  // fsync of `fd`, which is open on `what` (the temporary file or the folder).
  virtual int Sync(int fd, const std::filesystem::path& what);
  virtual int Close(int fd);
  virtual int Rename(const std::filesystem::path& from, const std::filesystem::path& to);
  virtual int OpenFolder(const std::filesystem::path& folder);
};
// Makes `calls` the ones every safe write uses from now on (nullptr: the real ones again) and
// returns the previous ones. Tests only; set it while no write is running.
FileCalls* UseFileCalls(FileCalls* calls);

// Replaces `path` by `text` so that a crash leaves the old file or the new one whole. Returns
// "" on success only: the new file is in place and the folder that names it is synced. Else
// what failed, for one log line; that includes a folder that cannot be opened or synced after
// the rename (the new file is then in place but may not survive a power cut, so the caller
// keeps its data dirty and tries again). `stopped` is set when `hook` stopped it (tests); the
// answer is then not "" either, so a stopped write never passes for a saved one.
std::string WriteAndReplace(const std::filesystem::path& path, const std::string& text,
                            const StepHook& hook = {}, bool* stopped = nullptr);

// Removes the temporary files an earlier write for `path` left behind when its process died:
// "<path>.tmp" (the name older builds used) and "<path>.tmp-*", and only those that are
// regular files owned by this user whose writing process is gone. A symlink or someone else's
// file is left alone. Returns how many were removed.
int RemoveStaleTemps(const std::filesystem::path& path);

// "" when this user can create files in `folder`, else why not ("Read-only file system",
// "Permission denied").
std::string FolderNotWritable(const std::filesystem::path& folder);

// One warning per process and folder: the folder cannot be written, progress is loaded but
// saving is off this session. The settings store and the leaderboard share a folder and a
// notice.
void WarnReadOnlyOnce(const std::filesystem::path& folder, const std::string& why);

}  // namespace platform::safe_file
