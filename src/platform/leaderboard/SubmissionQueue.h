#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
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
// before it. A file that does not decode is moved aside with one warning and the queue starts
// empty. An empty path keeps the queue in memory only.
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

  // Appends and saves. When full, the oldest entry is dropped with one warning line.
  void Push(Entry entry);
  // Removes the oldest entry if its id is `id` (a late answer for an entry already gone
  // removes nothing) and saves.
  void PopIf(std::string_view id);

  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const Entry& front() const { return entries_.front(); }
  const std::deque<Entry>& entries() const { return entries_; }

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
};

}  // namespace platform
