#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The scores waiting to reach the shared leaderboard, oldest first, kept on disk so that a
// crash, a quit or a week offline loses none. An entry leaves only once the service has
// answered for it; each carries an id of its own, so a resend after a lost answer is known to
// the service as the same submission and lands exactly once.
//
// File format, written the same safe way as the settings (temp file, sync, rename over):
//
//   beatsweep-queue 1
//   submit 5d41402abc4b2a76 beatsweep.highscores 1200 95
//   end 1 f17fae3c
//
// Each entry gives its id (16 hex digits), the board, the score and the run's length in whole
// seconds (rounded up). The end line counts the entries and carries the CRC-32 of every byte
// before it (the framing of checksummed_lines).
//
// Loading, the same rule as the settings store's: a missing file is an empty queue. A file
// that does not decode is moved aside ("<file>.damaged-<UTC time>") with one warning and the
// queue starts empty. If even the move fails, the queue starts empty and saves nothing over the
// damaged file this session, with one error line. A file the game may not read (permission
// denied, left owned by root by a run under sudo; an I/O error; not a regular file) is not
// damaged: it is left where it is and never saved over this session, with one error line
// saying to fix its owner or permissions; new scores wait in memory meanwhile (and are still
// sent while the game runs). An empty path keeps the queue in memory only.
//
// Saves run on a writer thread of their own (BackgroundFileWriter): the main thread hands over
// the queue's text and goes on, and a burst of answers costs a few writes, not one each. A
// failed save is logged on the main thread at the next Push, PopIf or ReportSaveProblems,
// once for the same failure. The destructor waits for the last save.
class BackgroundFileWriter;

class SubmissionQueue {
 public:
  static constexpr std::string_view kHeader = "beatsweep-queue 1";
  static constexpr const char* kFileName = "leaderboard-queue.dat";
  // Only new best scores are queued, so this many means months offline; the oldest go first.
  static constexpr size_t kMaxEntries = 200;

  struct Entry {
    std::string id;
    std::string board;
    int64_t score = 0;
    int64_t seconds = 0;
    bool operator==(const Entry&) const = default;
  };

  explicit SubmissionQueue(std::filesystem::path file = {});
  ~SubmissionQueue();
  SubmissionQueue(const SubmissionQueue&) = delete;
  SubmissionQueue& operator=(const SubmissionQueue&) = delete;

  // Appends and saves. When full, the oldest entry is dropped with one warning line.
  void Push(Entry entry);
  // Removes the oldest entry if its id is `id` (a late answer for an entry already gone
  // removes nothing) and saves.
  void PopIf(std::string_view id);

  // Logs a save that failed since the last call (main thread; the owner calls it every frame).
  void ReportSaveProblems();
  // Blocks until every save handed to the writer is on disk, then reports as above. Tests.
  void WaitForSaves();

  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const Entry& front() const { return entries_.front(); }
  const std::deque<Entry>& entries() const { return entries_; }
  // True when nothing is saved this session: the file at load was unreadable, or damaged and
  // could not be moved aside, so writing would replace it unread. Said once, at load.
  bool savingBlocked() const { return saveBlocked_; }

  static std::string Encode(const std::deque<Entry>& entries);
  // "" with `out` filled, or what is wrong.
  static std::string Decode(std::string_view text, std::deque<Entry>& out);
  // 16 hex digits from the system's random source.
  static std::string NewId();

 private:
  void Load();
  void Save();

  std::filesystem::path path_;
  std::deque<Entry> entries_;
  bool saveBlocked_ = false;
  std::unique_ptr<BackgroundFileWriter> writer_;
};

}  // namespace platform
