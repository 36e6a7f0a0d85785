#include "platform/leaderboard/SubmissionQueue.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/Log.h"
#include "platform/SafeFile.h"
#include "platform/leaderboard/BoardRules.h"
#include "platform/settings/FileSettingsStore.h"

namespace platform {
namespace {

using safe_file::Quoted;

std::string EndLine(size_t count, std::string_view before) {
  return FileSettingsStore::EndLine(count, FileSettingsStore::Checksum(before));
}

bool IsId(std::string_view id) {
  if (id.size() != 16) return false;
  for (const char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool Number(std::string_view text, int64_t& out) {
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && p == text.data() + text.size() && out >= 0;
}

}  // namespace

std::string SubmissionQueue::NewId() {
  std::random_device source;
  char id[17];
  std::snprintf(id, sizeof id, "%08x%08x", static_cast<unsigned>(source()),
                static_cast<unsigned>(source()));
  return id;
}

std::string SubmissionQueue::Encode(const std::deque<Entry>& entries) {
  std::string text(kHeader);
  text += '\n';
  for (const Entry& e : entries)
    text += "submit " + e.id + " " + e.board + " " + std::to_string(e.score) + " " +
            std::to_string(e.seconds) + "\n";
  text += EndLine(entries.size(), text) + "\n";
  return text;
}

std::string SubmissionQueue::Decode(std::string_view text, std::deque<Entry>& out) {
  if (text.empty() || text.back() != '\n') return "it is empty or its last line is cut off";
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines[0] != kHeader) return "the first line is not \"" + std::string(kHeader) + "\"";
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.starts_with("end ")) {
      if (i + 1 != lines.size()) return "a line follows the end line";
      const size_t endStart = static_cast<size_t>(line.data() - text.data());
      if (line != EndLine(out.size(), text.substr(0, endStart)))
        return "its end line does not match its contents (count or checksum)";
      return {};
    }
    // submit <id> <board> <score> <seconds>
    std::string_view parts[5];
    size_t n = 0, start = 0;
    while (n < 5 && start <= line.size()) {
      const size_t space = line.find(' ', start);
      parts[n++] = line.substr(start, space == std::string_view::npos ? space : space - start);
      if (space == std::string_view::npos) break;
      start = space + 1;
    }
    Entry e;
    const std::string where = "line " + std::to_string(i + 1);
    if (n != 5 || parts[0] != "submit" || !IsId(parts[1]) ||
        !board_rules::BoardIdProblem(parts[2]).empty() || !Number(parts[3], e.score) ||
        !Number(parts[4], e.seconds) || start + parts[4].size() != line.size())
      return where + " is not \"submit <id> <board> <score> <seconds>\"";
    e.id = parts[1];
    e.board = parts[2];
    out.push_back(std::move(e));
  }
  return "the end line is missing";
}

SubmissionQueue::SubmissionQueue(std::filesystem::path file) : path_(std::move(file)) {
  if (!path_.empty()) Load();
}

void SubmissionQueue::Load() {
  std::string text;
  const int err = safe_file::ReadWhole(path_, text, 1 << 20);
  if (err == ENOENT) return;
  std::deque<Entry> entries;
  const std::string problem =
      err != 0 ? "it cannot be read (" + safe_file::Reason(err) + ")" : Decode(text, entries);
  if (problem.empty()) {
    entries_ = std::move(entries);
    return;
  }
  std::string moveError;
  const auto aside = safe_file::MoveAside(path_, safe_file::UtcStamp(), moveError);
  engine::Log::Warning("Leaderboard queue " + Quoted(path_) + " is damaged (" + problem + "); " +
                       (aside.empty() ? "it could not be moved aside (" + moveError + ")"
                                      : "moved it to " + Quoted(aside)) +
                       ". Scores waiting in it are not sent; the best score is still kept "
                       "with the progress.");
}

void SubmissionQueue::Save() {
  if (path_.empty()) return;
  const std::string failure = safe_file::WriteAndReplace(path_, Encode(entries_));
  if (!failure.empty())
    engine::Log::Error("Leaderboard queue not saved to " + Quoted(path_) + ": " + failure +
                       ". Waiting scores are still sent this session; free disk space or make "
                       "the data folder writable.");
}

void SubmissionQueue::Push(Entry entry) {
  if (entries_.size() >= kMaxEntries) {
    engine::Log::Warning("Leaderboard queue is full (" + std::to_string(kMaxEntries) +
                         " scores); dropped the oldest, " + std::to_string(entries_.front().score) +
                         " on \"" + entries_.front().board + "\".");
    entries_.pop_front();
  }
  entries_.push_back(std::move(entry));
  Save();
}

void SubmissionQueue::PopIf(std::string_view id) {
  if (entries_.empty() || entries_.front().id != id) return;
  entries_.pop_front();
  Save();
}

}  // namespace platform
