#include "platform/settings/FileSettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <vector>

#include "engine/Log.h"
#include "platform/SafeFile.h"

namespace platform {
namespace {

using safe_file::Quoted;
using safe_file::ReadWhole;
using safe_file::Reason;

std::filesystem::path MoveAside(const std::filesystem::path& file, std::string& error) {
  return safe_file::MoveAside(file, safe_file::UtcStamp(), error);
}

using Values = std::map<std::string, int, std::less<>>;

// A settings file of the game holds a few dozen short lines; 1 MiB means it is not ours.
constexpr off_t kMaxFileBytes = 1 << 20;

std::string LineNo(std::size_t index) {
  return "line " + std::to_string(index + 1);
}

std::string Encode(const Values& values) {
  std::string text(FileSettingsStore::kHeader);
  text += '\n';
  char number[16];
  for (const auto& [key, value] : values) {
    const auto res = std::to_chars(number, number + sizeof number, value);
    text += key;
    text += '=';
    text.append(number, res.ptr);
    text += '\n';
  }
  text += FileSettingsStore::EndLine(values.size(), FileSettingsStore::Checksum(text));
  text += '\n';
  return text;
}

// Parses a settings file into `out`. Returns what is wrong with it, or "" when it is good.
std::string Decode(std::string_view text, Values& out) {
  if (text.empty()) return "it is empty";
  if (text.back() != '\n') return "it is truncated: its last line is cut off";

  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }

  if (lines[0] != FileSettingsStore::kHeader) {
    constexpr std::string_view kFormatName = "beatsweep-settings ";
    if (lines[0].starts_with(kFormatName)) {
      return "it has a format version this build cannot read (it reads \"" +
             std::string(FileSettingsStore::kHeader) + "\")";
    }
    return "it is not a settings file of this game: the first line is not \"" +
           std::string(FileSettingsStore::kHeader) + "\"";
  }

  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      // Not an entry, so it has to be the end line, and the last line.
      constexpr std::string_view kEnd = "end ";
      if (!line.starts_with(kEnd)) return LineNo(i) + " is neither key=value nor the end line";
      const std::string_view rest = line.substr(kEnd.size());
      std::size_t count = 0;
      const auto [countEnd, countErr] =
          std::from_chars(rest.data(), rest.data() + rest.size(), count);
      const std::size_t countLen = static_cast<std::size_t>(countEnd - rest.data());
      const std::string_view crcText =
          countLen < rest.size() ? rest.substr(countLen + 1) : std::string_view{};
      std::uint32_t crc = 0;
      const auto [crcEnd, crcErr] =
          std::from_chars(crcText.data(), crcText.data() + crcText.size(), crc, 16);
      if (countErr != std::errc{} || countLen == 0 || countLen >= rest.size() ||
          rest[countLen] != ' ' || crcErr != std::errc{} || crcText.size() != 8 ||
          crcEnd != crcText.data() + crcText.size()) {
        return "its end " + LineNo(i) + " is malformed";
      }
      if (i + 1 != lines.size()) return LineNo(i + 1) + " follows the end line";
      if (count != out.size()) {
        return "the end line counts " + std::to_string(count) + " entries but the file holds " +
               std::to_string(out.size());
      }
      const std::size_t endLineStart = static_cast<std::size_t>(line.data() - text.data());
      if (FileSettingsStore::Checksum(text.substr(0, endLineStart)) != crc) {
        return "its checksum does not match its contents";
      }
      return {};
    }

    const std::string_view key = line.substr(0, eq);
    const std::string_view valueText = line.substr(eq + 1);
    if (const std::string problem = SettingsStore::KeyProblem(key); !problem.empty()) {
      return LineNo(i) + " has a key that cannot be stored: " + problem;
    }
    int value = 0;
    const auto [valueEnd, valueErr] =
        std::from_chars(valueText.data(), valueText.data() + valueText.size(), value);
    if (valueErr == std::errc::result_out_of_range) {
      return LineNo(i) + " has a value outside the 32-bit range";
    }
    if (valueErr != std::errc{} || valueEnd != valueText.data() + valueText.size()) {
      return LineNo(i) + " has a value that is not a whole number";
    }
    if (!out.emplace(std::string(key), value).second) return LineNo(i) + " repeats a key";
  }
  return "it is truncated: the end line is missing";
}

}  // namespace

std::string FileSettingsStore::EncodeText(const Values& values) {
  return Encode(values);
}

std::string FileSettingsStore::DecodeText(std::string_view text, Values& out) {
  return Decode(text, out);
}

std::string FileSettingsStore::EndLine(std::size_t count, std::uint32_t crc) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(crc));
  return "end " + std::to_string(count) + " " + hex;
}

std::uint32_t FileSettingsStore::Checksum(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

FileSettingsStore::FileSettingsStore(std::filesystem::path file) : path_(std::move(file)) {
  Load();
}

FileSettingsStore::~FileSettingsStore() {
  faultHook_ = nullptr;
  if (dirty_) Flush();
}

void FileSettingsStore::Load() {
  std::filesystem::path folder = path_.parent_path();
  if (folder.empty()) folder = ".";
  std::string text;
  const int err = ReadWhole(path_, text, kMaxFileBytes);
  if (err == ENOENT) {
    engine::Log::Info("No settings file at " + Quoted(path_) + " yet; starting with defaults.");
  } else if (safe_file::IsUnreadable(err)) {
    // Not damage: the bytes may be perfectly good (a run under sudo leaves the file owned by
    // root). Moving it aside or writing over it would lose that progress, so it stays where
    // it is and this session saves nothing.
    flushBlocked_ = "the settings file " + Quoted(path_) +
                    " cannot be read, and saving would replace it unread";
    engine::Log::Error("Settings file " + Quoted(path_) + " " +
                       safe_file::ReadProblem(err, kMaxFileBytes) +
                       "; left it in place, playing with default settings and not saving this "
                       "session. Give the file back to your user (chown) or fix its permissions.");
    return;
  } else if (const std::string problem = err != 0
                                             ? "it " + safe_file::ReadProblem(err, kMaxFileBytes)
                                             : Decode(text, values_);
             !problem.empty()) {
    values_.clear();
    std::string moveError;
    movedAside_ = MoveAside(path_, moveError);
    if (movedAside_.empty()) {
      flushBlocked_ = "the damaged settings file " + Quoted(path_) +
                      " could not be moved aside, and saving would destroy it; move it away by "
                      "hand";
      engine::Log::Error("Settings file " + Quoted(path_) + " is damaged (" + problem +
                         ") and could not be moved aside (" + moveError +
                         "); started from default settings and will not save this session. "
                         "Move the file away by hand to keep it and save again.");
      return;
    }
    engine::Log::Warning("Settings file " + Quoted(path_) + " is damaged (" + problem +
                         "); moved it to " + Quoted(movedAside_) +
                         " and started from default settings.");
  } else {
    engine::Log::Info("Loaded " + std::to_string(values_.size()) + " settings from " +
                      Quoted(path_) + ".");
  }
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

bool FileSettingsStore::SetInt(std::string_view key, int value) {
  if (!CheckKeyForWrite(key)) return false;
  values_.insert_or_assign(std::string(key), value);
  dirty_ = true;
  return true;
}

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

bool FileSettingsStore::Flush() {
  if (readOnly_) return false;  // said once at load; the values stay in memory
  if (!flushBlocked_.empty()) {
    ReportFailure("Settings not saved to " + Quoted(path_) + ": " + flushBlocked_ + ".");
    return false;
  }
  bool stopped = false;
  safe_file::StepHook hook;
  if (faultHook_)
    hook = [this](safe_file::Step step) { return faultHook_(static_cast<FlushStep>(step)); };
  const std::string failure = safe_file::WriteAndReplace(path_, Encode(values_), hook, &stopped);
  if (stopped) {
    engine::Log::Warning("Settings flush to " + Quoted(path_) + " stopped by a test fault hook.");
    return false;
  }
  if (!failure.empty()) {
    ReportFailure("Settings not saved to " + Quoted(path_) + ": " + failure +
                  ". The values stay in memory and the next flush tries again; free disk "
                  "space or make the folder writable.");
    return false;
  }
  if (!lastFailure_.empty())
    engine::Log::Info("Settings saved to " + Quoted(path_) + " again after a failed flush.");
  lastFailure_.clear();
  dirty_ = false;
  return true;
}

void FileSettingsStore::ReportFailure(const std::string& line) {
  // The same failure at every flush (each coin, the flush at quit) is one problem: one line.
  if (line == lastFailure_) return;
  lastFailure_ = line;
  engine::Log::Error(line);
}

}  // namespace platform
