// The settings file's decoder on any bytes: never crashes, and whatever it accepts encodes to a
// file that decodes to the same values.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/Log.h"
#include "platform/settings/FileSettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (engine::Log::BeginCapture(), true);
  (void)quiet;
  using platform::FileSettingsStore;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FileSettingsStore::Values values;
  if (!FileSettingsStore::DecodeText(text, values).empty()) return 0;
  const std::string again = FileSettingsStore::EncodeText(values);
  FileSettingsStore::Values back;
  if (!FileSettingsStore::DecodeText(again, back).empty() || back != values) std::abort();
  return 0;
}
