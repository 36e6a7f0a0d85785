/*
 * Passes texts from the owner's thread to a worker that writes them to one file. Save replaces
 * pending_ and wakes Run, which moves the text out, writes it with the lock released and leaves
 * the answer in failure_ for TakeFailure. The state both threads change is guarded by mutex_.
 */
#include "platform/BackgroundFileWriter.h"

#include <utility>

#include "platform/SafeFile.h"

namespace platform {

BackgroundFileWriter::BackgroundFileWriter(std::filesystem::path path) : path_(std::move(path)) {}

BackgroundFileWriter::~BackgroundFileWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundFileWriter::Save(std::string text) {
#ifdef __EMSCRIPTEN__
  Written(safe_file::WriteAndReplace(path_, text));
#else
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = std::move(text);
    // Started with the first save: a queue that is only read costs no thread.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_one();
#endif
}

void BackgroundFileWriter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return !pending_ && !writing_; });
}

std::optional<std::string> BackgroundFileWriter::TakeFailure() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure_ == reported_) return std::nullopt;
  // Storing an empty answer too lets the same failure be reported again after a success.
  reported_ = failure_;
  if (failure_.empty()) return std::nullopt;
  return failure_;
}

void BackgroundFileWriter::Written(const std::string& failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  failure_ = failure;
}

void BackgroundFileWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stop_; });
    if (!pending_) return;  // stopping, and everything handed over is written
    std::string text = std::move(*pending_);
    pending_.reset();
    // Set before the lock is released, or Wait would find pending_ empty and return during the
    // write.
    writing_ = true;
    lock.unlock();
    const std::string failure = safe_file::WriteAndReplace(path_, text);
    lock.lock();
    // Assigned directly because Written would lock mutex_ a second time.
    failure_ = failure;
    writing_ = false;
    if (!pending_) idle_.notify_all();
  }
}

}  // namespace platform
