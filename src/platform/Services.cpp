#include "platform/Services.h"

#include <memory>

#include "engine/Log.h"
#include "platform/settings/MemorySettingsStore.h"

namespace platform {
namespace {
SettingsStore* g_settings = nullptr;
std::unique_ptr<MemorySettingsStore> g_fallbackSettings;
}  // namespace

SettingsStore& Services::Settings() {
  if (g_settings) return *g_settings;
  if (!g_fallbackSettings) {
    engine::Log::Warning(
        "settings: no settings store was set up, so progress is kept in memory only this run");
    g_fallbackSettings = std::make_unique<MemorySettingsStore>();
  }
  return *g_fallbackSettings;
}

void Services::SetSettings(SettingsStore* store) {
  g_settings = store;
}

void Services::Reset() {
  g_settings = nullptr;
  g_fallbackSettings.reset();
}

}  // namespace platform
