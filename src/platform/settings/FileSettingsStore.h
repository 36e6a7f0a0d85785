#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/settings/SettingsStore.h"

namespace platform {

// The settings store kept in one text file, written so that no crash can leave it half-written.
//
// File format, one entry per line, every line ending in '\n', keys in byte order:
//
//   beatsweep-settings 1
//   Currency=25
//   MaxScore=1200
//   end 2 b07b4333
//
// The first line names the format and its version. The last line gives the number of entries
// and the CRC-32 (the zlib/PNG one, as 8 lowercase hex digits) of every byte before the end
// line (the framing of checksummed_lines, shared with the leaderboard's files). A file that is
// cut anywhere loses or breaks its end line, and a changed byte breaks the checksum, so
// truncation and garbage are both caught on load.
//
// Loading (in the constructor): a missing file is a first launch and gives an empty store. A
// file that does not decode (or is far too large to be ours) is renamed to
// "<file>.damaged-<UTC time>" (with "-2", "-3", ... when that name is taken; an existing file
// is never replaced), reported with one warning line naming both paths and the problem, and
// the store starts empty. If even the rename fails, the store refuses every flush for its
// lifetime so the damaged file is kept. A file the game may not read (permission denied, an
// I/O error, a FIFO or a device) is not damaged: it is left where it is, the store starts
// empty and saves nothing this session, with one error line. A folder that cannot be written
// (a read-only disk, permissions) still loads the file; flushes then do nothing, and one
// warning per folder says that saving is off.
//
// Flush: the whole store goes to a fresh "<file>.tmp-<pid>-<n>-XXXXXX" in the same folder
// (created exclusively, never through a symlink), which is synced, renamed over the file, and
// then the folder is synced. A crash before the rename leaves the old file whole; after it, the
// new one. Temporaries a killed process left behind are removed at the next load. On failure
// the values stay in memory, the store stays dirty and a later flush (or the one at
// destruction) tries again; the same failure is logged once, not at every try.
//
// The destructor flushes when there are writes that no flush has saved yet, so values written
// without a flush reach the disk when the game quits.
//
// POSIX only (open/fsync/rename). Main thread only.
class FileSettingsStore : public SettingsStore {
 public:
  static constexpr std::string_view kHeader = "beatsweep-settings 1";

  // Moments inside Flush() at which a test can stop it as if the process had died there.
  // The same moments, in the same order, as safe_file::Step.
  enum class FlushStep {
    TempHalfWritten,  // half the bytes are in the temporary file, nothing synced
    TempSynced,       // the temporary file is whole and synced; the old file is still in place
    Renamed,          // the new file is in place; the folder is not synced yet
  };
  // Called at each step; returning false stops the flush right there, without cleaning up,
  // and Flush() returns false. Tests only.
  using FaultHook = std::function<bool(FlushStep)>;

  // Loads `file` at once. Its folder should exist (see DataFolder::Prepare); if it does not,
  // the store starts empty and flushes fail with an error until it does.
  explicit FileSettingsStore(std::filesystem::path file);
  ~FileSettingsStore() override;

  int GetInt(std::string_view key, int defaultValue) const override;
  bool HasKey(std::string_view key) const override;
  bool SetInt(std::string_view key, int value) override;
  void DeleteAll() override;
  bool DeleteKey(std::string_view key) override;
  std::vector<std::pair<std::string, int>> Entries() const override {
    return {values_.begin(), values_.end()};
  }

 protected:
  bool FlushNow() override;

 public:
  const std::filesystem::path& path() const { return path_; }
  // Where a damaged file found by the constructor was moved; empty when none was.
  const std::filesystem::path& movedAsidePath() const { return movedAside_; }
  // True when a write or DeleteAll happened after the last successful flush.
  bool HasUnflushedChanges() const { return dirty_; }
  // True when the folder could not be written at load: progress was read, nothing is saved.
  bool readOnly() const { return readOnly_; }
  // True when saving is refused this session (an unreadable or unmovable damaged file).
  bool savingBlocked() const { return !flushBlocked_.empty(); }

  // The destructor drops the hook before its own flush, so a test's stop never outlives it.
  void SetFaultHook(FaultHook hook) { faultHook_ = std::move(hook); }

  // The file's bytes for a set of values, and back: Decode returns "" with `out` filled, or
  // what is wrong with the text (for the load's warning). DecodeText(EncodeText(v)) gives v.
  using Values = std::map<std::string, int, std::less<>>;
  static std::string EncodeText(const Values& values);
  static std::string DecodeText(std::string_view text, Values& out);

 private:
  void Load();
  // Logs `line` as an error unless it repeats the last failure word for word.
  void ReportFailure(const std::string& line);

  std::filesystem::path path_;
  std::filesystem::path movedAside_;
  std::map<std::string, int, std::less<>> values_;
  bool dirty_ = false;
  // Set when a damaged file could not be moved aside: flushing would destroy it.
  std::string flushBlocked_;
  // The folder cannot be written: the file was loaded and flushes quietly do nothing (the one
  // warning came at load).
  bool readOnly_ = false;
  std::string lastFailure_;
  FaultHook faultHook_;
};

}  // namespace platform
