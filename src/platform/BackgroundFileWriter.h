#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {

// Saves one file with safe_file::WriteAndReplace on a thread of its own, so that the main
// thread never waits on a disk: a replace costs two syncs, some milliseconds each, which is a
// dropped frame when it lands in one. Each Save hands over the file's whole new text; a text
// not yet written when a newer one comes is skipped, since the newer one holds everything in it
// (two hundred scores drained in one burst cost a few writes, not two hundred).
//
// Failures come back to the owner's thread through TakeFailure (the log is the main thread's),
// each new one once. The destructor writes the last text handed over before it returns, so a
// quit loses nothing that reached Save. The browser build has no threads: there Save writes at
// once.
class BackgroundFileWriter {
 public:
  explicit BackgroundFileWriter(std::filesystem::path path);
  ~BackgroundFileWriter();
  BackgroundFileWriter(const BackgroundFileWriter&) = delete;
  BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

  void Save(std::string text);
  // Blocks until every text handed over is on disk (or failed). Tests, and the destructor.
  void Wait();
  // What the last write that failed said, when that differs from the failure taken before;
  // nothing when the writes since went through or failed the same way. A write that succeeds
  // after a failure clears it, so the next failure is reported again.
  std::optional<std::string> TakeFailure();

 private:
  void Run();
  void Written(const std::string& failure);

  std::filesystem::path path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::optional<std::string> pending_;
  bool writing_ = false;
  bool stop_ = false;
  std::string failure_;   // the latest write's answer ("" when it went through)
  std::string reported_;  // the failure TakeFailure last handed out
  std::thread thread_;
};

}  // namespace platform
