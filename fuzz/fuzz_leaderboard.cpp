// The leaderboard file's decoder on any bytes: never crashes, and whatever it accepts encodes
// to a file that decodes to the same boards.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/Log.h"
#include "platform/leaderboard/LocalLeaderboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (engine::Log::BeginCapture(), true);
  (void)quiet;
  using platform::LocalLeaderboard;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  LocalLeaderboard::Boards boards;
  if (!LocalLeaderboard::DecodeText(text, boards).empty()) return 0;
  const std::string again = LocalLeaderboard::EncodeText(boards);
  LocalLeaderboard::Boards back;
  if (!LocalLeaderboard::DecodeText(again, back).empty() || back != boards) std::abort();
  return 0;
}
