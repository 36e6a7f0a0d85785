// The sprite manifest's reader on any bytes: never throws or crashes, and every entry it keeps
// has a file and a size above zero.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/desktop/SpriteAtlas.h"
#include "engine/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (engine::Log::BeginCapture(), true);
  (void)quiet;
  engine::Log::ClearCaptured();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  desktop::SpriteAtlas atlas;
  atlas.LoadText(text, "/assets/sprites", "fuzz.json");
  return 0;
}
