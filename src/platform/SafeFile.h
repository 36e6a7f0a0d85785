#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

// The pieces every file the game keeps on disk is written with: read whole, write whole, replace
// atomically (temp file, sync, rename over, sync the folder), and move a damaged file aside
// without ever replacing an earlier copy. Errors come back as text for one log line.
namespace platform::safe_file {

// strerror of an errno value.
std::string Reason(int err);
// The path in double quotes, for messages.
std::string Quoted(const std::filesystem::path& p);
// Reads the whole file into `out`. Returns 0 or an errno value (ENOENT: no file; EFBIG: larger
// than maxBytes, so not one of ours).
int ReadWhole(const std::filesystem::path& file, std::string& out, off_t maxBytes = 1 << 20);
// Writes all of `bytes` to `fd`, retrying short writes. False with errno set on failure.
bool WriteAll(int fd, std::string_view bytes);
// "YYYYMMDD-HHMMSS" in UTC.
std::string UtcStamp();
// Renames `file` to "<file>.damaged-<stamp>" (then "-2", "-3"...), never over an existing
// file. Returns the new path, or an empty path with `error` set.
std::filesystem::path MoveAside(const std::filesystem::path& file, std::string_view stamp,
                                std::string& error);
// Replaces `path` by `text` so that a crash leaves the old file or the new one whole. Returns
// "" on success, else what failed.
std::string WriteAndReplace(const std::filesystem::path& path, const std::string& text);

}  // namespace platform::safe_file
