// The readers of the other files the game keeps in its data and config folders, on any bytes:
// the first byte picks the file (player.dat, the leaderboard queue, preferences.json). None
// crashes, and whatever one accepts encodes to bytes that read back the same.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "engine/Log.h"
#include "platform/leaderboard/PlayerIdentity.h"
#include "platform/leaderboard/SubmissionQueue.h"
#include "platform/preferences/Preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (engine::Log::BeginCapture(), true);
  (void)quiet;
  engine::Log::ClearCaptured();
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      using platform::PlayerIdentity;
      std::string token, name;
      if (!PlayerIdentity::DecodeText(text, token, name).empty()) return 0;
      std::string token2, name2;
      if (!PlayerIdentity::DecodeText(PlayerIdentity::Encode(token, name), token2, name2).empty() ||
          token2 != token || name2 != name)
        std::abort();
      break;
    }
    case 1: {
      using platform::SubmissionQueue;
      std::deque<SubmissionQueue::Entry> entries;
      if (!SubmissionQueue::Decode(text, entries).empty()) return 0;
      std::deque<SubmissionQueue::Entry> back;
      if (!SubmissionQueue::Decode(SubmissionQueue::Encode(entries), back).empty() ||
          back != entries)
        std::abort();
      break;
    }
    default: {
      using platform::Preferences;
      Preferences::Values values;
      if (!Preferences::Decode(text, "preferences.json", values)) return 0;
      Preferences::Values back;
      const std::string again = Preferences::Encode(values);
      engine::Log::ClearCaptured();
      if (!Preferences::Decode(again, "preferences.json", back) || !(back == values) ||
          !engine::Log::Captured().empty())
        std::abort();
      break;
    }
  }
  return 0;
}
