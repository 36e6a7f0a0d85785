// The sound bank's reader on any bytes: never throws, never crashes, never overflows the stack.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Log.h"
#include "platform/sound/SoundBank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (engine::Log::BeginCapture(), true);
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> errors;
  platform::sound::SoundBank::Parse(text, "fuzz.json", errors);
  return 0;
}
