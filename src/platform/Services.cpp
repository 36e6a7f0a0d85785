/*
 * Forwards the static Services calls to one file-local slot, which holds the store that was set or
 * the in-memory fallback.
 */
#include "platform/Services.h"

#include <memory>

#include "platform/ServiceSlot.h"
#include "platform/settings/MemorySettingsStore.h"

namespace platform {
namespace {
// constinit makes the build fail if this ever needed run-time construction.
constinit ServiceSlot<SettingsStore> g_settings{
    {"settings"},
    "no settings store was set up, so progress is kept in memory only this run",
    []() -> std::unique_ptr<SettingsStore> { return std::make_unique<MemorySettingsStore>(); }};
}  // namespace

SettingsStore& Services::Settings() {
  return g_settings.Current();
}

void Services::SetSettings(SettingsStore* store) {
  g_settings.Set(store);
}

void Services::Reset() {
  g_settings.Reset();
}

}  // namespace platform
