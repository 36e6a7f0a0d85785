#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The game's persistent key-value store: signed 32-bit integers by text key.
//
// Contract shared by every implementation:
// - A write changes the store at once for later reads; Flush() makes everything written so far
//   survive the process. Writes without a flush reach storage with the next flush.
// - Keys are 1 to kMaxKeyLength bytes of printable text without '=' (see KeyProblem). A key
//   outside that rule is refused by SetInt with one error line in the log and never stored;
//   reading it gives the default, as for any missing key.
// - Main thread only: nothing is locked.
class SettingsStore {
 public:
  // 256 bytes holds every key the game builds ("Mode:" plus a mode name) with room to spare,
  // and keeps one line of the settings file short enough to read in a text editor.
  static constexpr std::size_t kMaxKeyLength = 256;

  SettingsStore() = default;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;
  virtual ~SettingsStore() = default;

  // The stored value, or defaultValue when the key was never written (or was deleted).
  virtual int GetInt(std::string_view key, int defaultValue) const = 0;
  virtual bool HasKey(std::string_view key) const = 0;
  // False, with one error line in the log, when the key cannot be stored (KeyProblem).
  virtual bool SetInt(std::string_view key, int value) = 0;
  // Writes the whole store to storage. False, with one error line, when that failed; the values
  // stay in memory and a later flush tries again. While a OneSave lives the flush is held
  // (true is returned) and made once when the last OneSave ends.
  bool Flush();
  // Forgets every key. Storage keeps the old values until the next flush.
  virtual void DeleteAll() = 0;
  // Forgets one key (a value that moved elsewhere); storage keeps it until the next flush.
  // Returns whether the key was there.
  virtual bool DeleteKey(std::string_view key) = 0;
  // Every key with its value, in key order (what a replay starts from).
  virtual std::vector<std::pair<std::string, int>> Entries() const = 0;

  // Why `key` cannot be stored, or an empty string when it can. Refused: the empty key, keys
  // longer than kMaxKeyLength bytes, control characters (bytes 0x00-0x1F and 0x7F, so no line
  // breaks) and '=' (the separator of the file format). Bytes from 0x80 up pass, so UTF-8
  // names work.
  static std::string KeyProblem(std::string_view key);

  // Makes the writes of one change of what the player owns land in storage together. A
  // purchase takes the coins (the wallet flushes), marks the item bought and selects it; a
  // game over adds the run's coins and may raise the best score. Each step flushes on its own
  // when it stands alone; inside a OneSave those flushes are held, and the one flush when the
  // outermost OneSave ends writes them all at once. The store writes its whole file in one
  // atomic replace, so a crash finds either everything before the change or everything after,
  // never the coins paid without the item. Nested OneSaves join the outermost.
  class [[nodiscard]] OneSave {
   public:
    explicit OneSave(SettingsStore& store);
    ~OneSave();
    OneSave(const OneSave&) = delete;
    OneSave& operator=(const OneSave&) = delete;

   private:
    SettingsStore& store_;
  };

 protected:
  // The store's own write to storage (see Flush).
  virtual bool FlushNow() = 0;

  // For SetInt implementations: true when the key can be stored; otherwise logs one error line
  // that names the key (escaped), the reason and the fix, and returns false.
  static bool CheckKeyForWrite(std::string_view key);

 private:
  int holds_ = 0;
  bool flushHeld_ = false;
};

}  // namespace platform
