/*
 * Keeps the settings in an in-memory sorted map; writes and deletions mark it unflushed, and a
 * flush only counts itself and clears that mark.
 */
#include "platform/settings/MemorySettingsStore.h"

namespace platform {

int MemorySettingsStore::GetInt(std::string_view key, int defaultValue) const {
  const auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

bool MemorySettingsStore::HasKey(std::string_view key) const {
  return values_.contains(key);
}

bool MemorySettingsStore::SetInt(std::string_view key, int value) {
  if (!CheckKeyForWrite(key)) return false;
  // Lookups compare the string_view directly; a std::string is built only here, because the map
  // must own its key.
  values_.insert_or_assign(std::string(key), value);
  ++writeCount_;
  unflushed_ = true;
  return true;
}

bool MemorySettingsStore::FlushNow() {
  ++flushCount_;
  unflushed_ = false;
  return true;
}

void MemorySettingsStore::DeleteAll() {
  values_.clear();
  unflushed_ = true;
}

bool MemorySettingsStore::DeleteKey(std::string_view key) {
  const auto it = values_.find(key);
  // Deleting a missing key leaves the unflushed mark alone, unlike DeleteAll, which sets it even
  // on an empty store.
  if (it == values_.end()) return false;
  values_.erase(it);
  unflushed_ = true;
  return true;
}

}  // namespace platform
