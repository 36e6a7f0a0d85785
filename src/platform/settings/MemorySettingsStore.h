#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/settings/SettingsStore.h"

namespace platform {

// The settings store kept in memory only, for tests and for runs that must leave no trace.
// It refuses the same keys as the file-backed store, so a bad key fails in tests too.
// Flush() stores nothing, always succeeds and is counted, so a test can check that a value was
// flushed right after its write: flushCount() went up and HasUnflushedChanges() is false.
class MemorySettingsStore : public SettingsStore {
 public:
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
  int flushCount() const { return flushCount_; }
  // Successful SetInt calls since the store was made (refused keys do not count).
  int writeCount() const { return writeCount_; }
  // True when a write or DeleteAll happened after the last flush.
  bool HasUnflushedChanges() const { return unflushed_; }

 private:
  std::map<std::string, int, std::less<>> values_;
  int flushCount_ = 0;
  int writeCount_ = 0;
  bool unflushed_ = false;
};

}  // namespace platform
