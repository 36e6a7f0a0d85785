/*
 * Keeps unsent scores in a deque, oldest first, and mirrors it to one checksummed text file. The
 * constructor loads the file and then starts the writer; after that Push and PopIf change the
 * deque in memory and hand its whole text over through Save. A null writer_ means memory only,
 * because the path is empty or Load set saveBlocked_. Write failures surface later, when
 * ReportSaveProblems asks the writer for them.
 */
#include "platform/leaderboard/SubmissionQueue.h"

#include <sys/types.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <random>

#include "engine/Log.h"
#include "platform/BackgroundFileWriter.h"
#include "platform/ChecksummedLines.h"
#include "platform/SafeFile.h"
#include "platform/leaderboard/BoardRules.h"

namespace platform {
namespace {
constexpr engine::LogTopic kLog{"leaderboard"};

using safe_file::Quoted;

// A full queue (kMaxEntries lines of about 60 bytes) is some 12 KiB; 1 MiB means it is not ours.
constexpr off_t kMaxFileBytes = 1 << 20;

constexpr checksummed_lines::Format kFormat{SubmissionQueue::kHeader, "leaderboard queue file"};

// Lower-case hex only, as NewId prints it: "5D41402ABC4B2A76" has the right length but is refused.
bool IsId(std::string_view id) {
  if (id.size() != 16) return false;
  for (const char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// from_chars stops at the first character it cannot use, so the end is checked too: "12x" parses
// as 12 but leaves p on the x. A number past 64 bits sets ec, and "-5" parses but fails the sign
// test.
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

// Fields are joined by single spaces and nothing is escaped, so an id or board holding a space
// would not come back through Decode.
std::string SubmissionQueue::Encode(const std::deque<Entry>& entries) {
  checksummed_lines::Encoder file(kHeader);
  for (const Entry& e : entries)
    file.Add("submit " + e.id + " " + e.board + " " + std::to_string(e.score) + " " +
             std::to_string(e.seconds));
  return std::move(file).Finish();
}

std::string SubmissionQueue::Decode(std::string_view text, std::deque<Entry>& out) {
  // Lines collect here first, so a problem anywhere in the file leaves `out` untouched; on success
  // they go after whatever `out` already holds.
  std::deque<Entry> entries;
  const std::string problem = checksummed_lines::Read(
      text, kFormat, [&entries](std::string_view line, size_t) -> std::string {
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
        if (n != 5 || parts[0] != "submit" || !IsId(parts[1]) ||
            !board_rules::BoardIdProblem(parts[2]).empty() || !Number(parts[3], e.score) ||
            !Number(parts[4], e.seconds) || start + parts[4].size() != line.size())
          return "is not \"submit <id> <board> <score> <seconds>\"";
        e.id = parts[1];
        e.board = parts[2];
        entries.push_back(std::move(e));
        return {};
      });
  if (problem.empty()) out.insert(out.end(), entries.begin(), entries.end());
  return problem;
}

SubmissionQueue::SubmissionQueue(std::filesystem::path file) : path_(std::move(file)) {
  if (path_.empty()) return;
  Load();
  // Load comes first because it decides saveBlocked_: a writer exists only when the file may be
  // replaced.
  if (!saveBlocked_) writer_ = std::make_unique<BackgroundFileWriter>(path_);
}

SubmissionQueue::~SubmissionQueue() {
  WaitForSaves();
}

void SubmissionQueue::ReportSaveProblems() {
  if (!writer_) return;
  // Every push and pop saves: on a full disk that is one problem, so one line.
  if (const auto failure = writer_->TakeFailure())
    kLog.Error("Leaderboard queue not saved to " + Quoted(path_) + ": " + *failure +
               ". Waiting scores are still sent this session; free disk space or make "
               "the data folder writable.");
}

void SubmissionQueue::WaitForSaves() {
  if (!writer_) return;
  // A failure is known only after the write has run, so the wait comes before the report.
  writer_->Wait();
  ReportSaveProblems();
}

void SubmissionQueue::Load() {
  // A save killed half way leaves its temporary behind, whether or not the file is there yet.
  safe_file::RemoveStaleTemps(path_);
  std::string text;
  const int err = safe_file::ReadWhole(path_, text, kMaxFileBytes);
  if (err == ENOENT) return;
  if (safe_file::IsUnreadable(err)) {
    // Not damage: the scores in it may be good ones still to send (a run under sudo leaves the
    // file owned by root), so it stays where it is and this session writes nothing over it.
    saveBlocked_ = true;
    kLog.Error("Leaderboard queue " + Quoted(path_) + " " +
               safe_file::ReadProblem(err, kMaxFileBytes) +
               "; left it in place: the scores waiting in it are not sent, new ones wait "
               "in memory only this session and nothing is saved over it. Give the file "
               "back to your user (chown) or fix its permissions.");
    return;
  }
  std::deque<Entry> entries;
  // A read error that is not IsUnreadable is treated like text that does not decode: both lead to
  // the move aside.
  const std::string problem =
      err != 0 ? "it " + safe_file::ReadProblem(err, kMaxFileBytes) : Decode(text, entries);
  if (problem.empty()) {
    entries_ = std::move(entries);
    return;
  }
  std::string moveError;
  const auto aside = safe_file::MoveAside(path_, moveError);
  if (aside.empty()) {
    saveBlocked_ = true;
    kLog.Error("Leaderboard queue " + Quoted(path_) + " is damaged (" + problem +
               ") and could not be moved aside (" + moveError +
               "); scores waiting in it are not sent, new ones wait in memory only this "
               "session and nothing is saved over it. Move the file away by hand to keep "
               "it and save again.");
    return;
  }
  // saveBlocked_ stays false here: the old path is free again, so the next save starts a new file
  // there.
  kLog.Warning("Leaderboard queue " + Quoted(path_) + " is damaged (" + problem +
               "); moved it to " + Quoted(aside) +
               ". Scores waiting in it are not sent; the best score is still kept "
               "with the progress.");
}

void SubmissionQueue::Save() {
  if (!writer_) return;  // in memory only, or blocked: said once, at load
  ReportSaveProblems();
  // Each save carries the whole queue, so a later one that succeeds also makes up for one that
  // failed.
  writer_->Save(Encode(entries_));
}

void SubmissionQueue::Push(Entry entry) {
  // Dropping before appending holds the limit: with 200 waiting, the first goes, 199 remain and
  // the new one makes 200.
  if (entries_.size() >= kMaxEntries) {
    kLog.Warning("Leaderboard queue is full (" + std::to_string(kMaxEntries) +
                 " scores); dropped the oldest, " + std::to_string(entries_.front().score) +
                 " on \"" + entries_.front().board + "\".");
    entries_.pop_front();
  }
  entries_.push_back(std::move(entry));
  Save();
}

void SubmissionQueue::PopIf(std::string_view id) {
  // Only the front is compared: if Push dropped an entry while its answer was under way, the front
  // has another id and stays. The empty test comes first because front() on an empty deque is
  // undefined.
  if (entries_.empty() || entries_.front().id != id) return;
  entries_.pop_front();
  Save();
}

}  // namespace platform
