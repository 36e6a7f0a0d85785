/*
 * Keeps integer settings in a sorted map in memory and exchanges the whole map with one
 * checksummed text file. Construction loads the file, the setters change only the map and raise
 * dirty_, and FlushNow encodes the entire map and replaces the file, lowering dirty_ only on
 * success. Loading also settles whether this object may save at all: readOnly_ and flushBlocked_
 * are set there and not cleared later, and FlushNow checks both before it touches the disk.
 */
#include "platform/settings/FileSettingsStore.h"

#include <sys/types.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "engine/Log.h"
#include "platform/ChecksummedLines.h"
#include "platform/SafeFile.h"

namespace platform {
namespace {
constexpr engine::LogTopic kLog{"settings"};

using safe_file::Quoted;
using safe_file::ReadWhole;

using Values = std::map<std::string, int, std::less<>>;

// A settings file of the game holds a few dozen short lines; 1 MiB means it is not ours.
constexpr off_t kMaxFileBytes = 1 << 20;

constexpr checksummed_lines::Format kFormat{FileSettingsStore::kHeader, "settings file"};

std::string Encode(const Values& values) {
  checksummed_lines::Encoder file(FileSettingsStore::kHeader);
  std::string line;
  // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of room here. It
  // writes no terminator, which is why the append stops at res.ptr.
  char number[16];
  for (const auto& [key, value] : values) {
    const auto res = std::to_chars(number, number + sizeof number, value);
    line.assign(key).append(1, '=').append(number, res.ptr);
    file.Add(line);
  }
  return std::move(file).Finish();
}

// Parses a settings file into `out`. Returns what is wrong with it, or "" when it is good.
std::string Decode(std::string_view text, Values& out) {
  // Entries collect in a local map, so a file that turns out bad on its last line leaves `out`
  // untouched.
  Values values;
  const std::string problem = checksummed_lines::Read(
      text, kFormat, [&values](std::string_view line, std::size_t) -> std::string {
        // The split is at the first '='. A line "A=1=2" gives the value text "1=2", where parsing
        // stops after the 1 and the line is refused.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return "is neither key=value nor the end line";
        const std::string_view key = line.substr(0, eq);
        const std::string_view valueText = line.substr(eq + 1);
        if (const std::string why = SettingsStore::KeyProblem(key); !why.empty())
          return "has a key that cannot be stored: " + why;
        int value = 0;
        // from_chars accepts a leading minus but no plus sign or space. "12x" yields 12 with
        // valueEnd at the x, so success alone does not prove that the whole text was a number.
        const auto [valueEnd, valueErr] =
            std::from_chars(valueText.data(), valueText.data() + valueText.size(), value);
        // Tested before the general error check, which would otherwise report 2147483648 as not a
        // whole number.
        if (valueErr == std::errc::result_out_of_range)
          return "has a value outside the 32-bit range";
        if (valueErr != std::errc{} || valueEnd != valueText.data() + valueText.size())
          return "has a value that is not a whole number";
        if (!values.emplace(std::string(key), value).second) return "repeats a key";
        return {};
      });
  // merge does not overwrite keys already in `out`, so the result equals the file only when the
  // caller passes an empty map, as Load does.
  if (problem.empty()) out.merge(values);
  return problem;
}

}  // namespace

std::string FileSettingsStore::EncodeText(const Values& values) {
  return Encode(values);
}

std::string FileSettingsStore::DecodeText(std::string_view text, Values& out) {
  return Decode(text, out);
}

FileSettingsStore::FileSettingsStore(std::filesystem::path file) : path_(std::move(file)) {
  Load();
}

FileSettingsStore::~FileSettingsStore() {
  faultHook_ = nullptr;
  // A failure here is only logged: the unsaved values go away with the object.
  if (dirty_) FlushNow();
}

void FileSettingsStore::Load() {
  std::filesystem::path folder = path_.parent_path();
  // A bare file name has no parent path; the folder check below then looks at the current
  // directory.
  if (folder.empty()) folder = ".";
  std::string text;
  const int err = ReadWhole(path_, text, kMaxFileBytes);
  if (err == ENOENT) {
    kLog.Info("No settings file at " + Quoted(path_) + " yet; starting with defaults.");
  } else if (safe_file::IsUnreadable(err)) {
    // Not damage: the bytes may be perfectly good (a run under sudo leaves the file owned by
    // root). Moving it aside or writing over it would lose that progress, so it stays where
    // it is and this session saves nothing.
    flushBlocked_ = "the settings file " + Quoted(path_) +
                    " cannot be read, and saving would replace it unread";
    kLog.Error("Settings file " + Quoted(path_) + " " + safe_file::ReadProblem(err, kMaxFileBytes) +
               "; left it in place, playing with default settings and not saving this "
               "session. Give the file back to your user (chown) or fix its permissions.");
    return;
  } else if (const std::string problem = err != 0
                                             ? "it " + safe_file::ReadProblem(err, kMaxFileBytes)
                                             : Decode(text, values_);
             !problem.empty()) {
    values_.clear();
    std::string moveError;
    // An empty result means the move failed and the damaged file is still at path_, so saving has
    // to be blocked.
    movedAside_ = safe_file::MoveAside(path_, moveError);
    if (movedAside_.empty()) {
      flushBlocked_ = "the damaged settings file " + Quoted(path_) +
                      " could not be moved aside, and saving would destroy it; move it away by "
                      "hand";
      kLog.Error("Settings file " + Quoted(path_) + " is damaged (" + problem +
                 ") and could not be moved aside (" + moveError +
                 "); started from default settings and will not save this session. "
                 "Move the file away by hand to keep it and save again.");
      return;
    }
    kLog.Warning("Settings file " + Quoted(path_) + " is damaged (" + problem + "); moved it to " +
                 Quoted(movedAside_) + " and started from default settings.");
  } else {
    kLog.Info("Loaded " + std::to_string(values_.size()) + " settings from " + Quoted(path_) + ".");
  }
  // Reached after a missing file, a good load or a successful move aside; the blocked cases have
  // already returned.
  if (const std::string why = safe_file::FolderNotWritable(folder); !why.empty()) {
    readOnly_ = true;
    safe_file::WarnReadOnlyOnce(folder, why);
    return;
  }
  safe_file::RemoveStaleTemps(path_);
}

int FileSettingsStore::GetInt(std::string_view key, int defaultValue) const {
  const auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

bool FileSettingsStore::HasKey(std::string_view key) const {
  return values_.contains(key);
}

// The key is checked before anything changes. Decode rejects a file for a single bad key, so
// storing one would cost every setting at the next load.
bool FileSettingsStore::SetInt(std::string_view key, int value) {
  if (!CheckKeyForWrite(key)) return false;
  values_.insert_or_assign(std::string(key), value);
  dirty_ = true;
  return true;
}

// Marks the store dirty even if it was already empty; the next successful flush writes a file with
// no entries rather than removing it.
void FileSettingsStore::DeleteAll() {
  values_.clear();
  dirty_ = true;
}

bool FileSettingsStore::DeleteKey(std::string_view key) {
  const auto it = values_.find(key);
  if (it == values_.end()) return false;
  values_.erase(it);
  dirty_ = true;
  return true;
}

bool FileSettingsStore::FlushNow() {
  if (readOnly_) return false;  // said once at load; the values stay in memory
  if (!flushBlocked_.empty()) {
    ReportFailure("Settings not saved to " + Quoted(path_) + ": " + flushBlocked_ + ".");
    return false;
  }
  bool stopped = false;
  safe_file::StepHook hook;
  // The cast works only while FlushStep and safe_file::Step list the same moments in the same
  // order.
  if (faultHook_)
    hook = [this](safe_file::Step step) { return faultHook_(static_cast<FlushStep>(step)); };
  const std::string failure = safe_file::WriteAndReplace(path_, Encode(values_), hook, &stopped);
  // Handled before `failure`, so a stop by the hook never enters lastFailure_. dirty_ keeps its
  // value and a later flush can try again.
  if (stopped) {
    kLog.Warning("Settings flush to " + Quoted(path_) + " stopped by a test fault hook.");
    return false;
  }
  if (!failure.empty()) {
    ReportFailure("Settings not saved to " + Quoted(path_) + ": " + failure +
                  ". The values stay in memory and the next flush tries again; free disk "
                  "space or make the folder writable.");
    return false;
  }
  if (!lastFailure_.empty())
    kLog.Info("Settings saved to " + Quoted(path_) + " again after a failed flush.");
  lastFailure_.clear();
  dirty_ = false;
  return true;
}

void FileSettingsStore::ReportFailure(const std::string& line) {
  // The same failure at every flush (each coin, the flush at quit) is one problem: one line.
  if (line == lastFailure_) return;
  // Only the latest line is remembered: failures A, B, A log three lines, while A, A logs one. A
  // successful flush clears it, so the same failure is reported anew afterwards.
  lastFailure_ = line;
  kLog.Error(line);
}

}  // namespace platform
