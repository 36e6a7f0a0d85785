/*
 * Holds what settings stores share: the key rule, its error line and the holding back of flushes.
 * Flush either calls the store's FlushNow or, while a OneSave lives, only notes that a flush was
 * asked for. The last OneSave to end then makes that one flush.
 */
#include "platform/settings/SettingsStore.h"

#include <cstdio>

#include "engine/Log.h"

namespace platform {
namespace {
constexpr engine::LogTopic kLog{"settings"};

// Takes an unsigned char because a plain char may be signed, and UTF-8 bytes from 0x80 up would
// then be negative and count as below 0x20.
bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// The key as it can be shown on one log line: control bytes as \xNN, at most 40 bytes.
std::string Printable(std::string_view key) {
  constexpr std::size_t kShown = 40;
  std::string out;
  for (std::size_t i = 0; i < key.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    // Backslash and quote are escaped too, so a real backslash can't be mistaken for an escape,
    // nor a quote for the key's end.
    if (IsControl(c) || c == '\\' || c == '"') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += key[i];
    }
  }
  if (key.size() > kShown) out += "...";
  return out;
}

}  // namespace

std::string SettingsStore::KeyProblem(std::string_view key) {
  if (key.empty()) return "it is empty";
  if (key.size() > kMaxKeyLength) {
    return "it is " + std::to_string(key.size()) + " bytes long, more than the " +
           std::to_string(kMaxKeyLength) + " allowed";
  }
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    if (IsControl(c)) return "it holds a control character at byte " + std::to_string(i);
    if (c == '=') return "it holds '=' at byte " + std::to_string(i);
  }
  return {};
}

bool SettingsStore::Flush() {
  if (holds_ > 0) {
    flushHeld_ = true;
    return true;
  }
  return FlushNow();
}

SettingsStore::OneSave::OneSave(SettingsStore& store) : store_(store) {
  ++store_.holds_;
}

SettingsStore::OneSave::~OneSave() {
  // With two nested, the inner end takes holds_ from 2 to 1 and returns; the outer reaches 0 and
  // flushes, but only if Flush was called meanwhile.
  if (--store_.holds_ > 0 || !store_.flushHeld_) return;
  store_.flushHeld_ = false;
  store_.FlushNow();
}

bool SettingsStore::CheckKeyForWrite(std::string_view key) {
  const std::string problem = KeyProblem(key);
  if (problem.empty()) return true;
  kLog.Error("Settings key \"" + Printable(key) + "\" refused, nothing written: " + problem +
             ". Use 1 to " + std::to_string(kMaxKeyLength) +
             " bytes of printable text without '='.");
  return false;
}

}  // namespace platform
