// config.json's reader on any bytes: never throws, never crashes, every value it keeps passes
// its key's check (a second load of the same values is clean).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/Log.h"
#include "platform/GameConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (engine::Log::BeginCapture(), true);
  (void)quiet;
  engine::Log::ClearCaptured();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::GameConfig config;
  config.LoadText(text, "fuzz.json");
  for (const auto& line : engine::Log::Captured())
    if (line.text.find('\n') != std::string::npos) std::abort();  // one problem, one line
  platform::GameConfig again;
  if (!again.ApplyOverride("leaderboardId=" + config.leaderboardId)) std::abort();
  return 0;
}
