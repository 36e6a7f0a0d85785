#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound/SoundBank.h"

namespace platform::sound {

// The sound bank's file format (version 1): reads a bank's JSON into a SoundBank and checks
// every reference, range and cue. A bank with any problem is rejected whole: every problem
// found is listed, one line each naming the file, the place and the fix, e.g.
//
//   bank.json: pieces[2] "Song_2": the exit cue (beat 0) must come after the entry cue (beat 0)
class SoundBankSchema {
 public:
  static std::optional<SoundBank> Parse(std::string_view text, std::string_view source,
                                        std::vector<std::string>& errors);
  static std::optional<SoundBank> LoadFile(const std::string& path,
                                           std::vector<std::string>& errors);
  // Reads the bank file's bytes into `text`; false, with one line in `errors` naming the file
  // and what is wrong with it, when it cannot be read.
  static bool ReadText(const std::string& path, std::string& text,
                       std::vector<std::string>& errors);
};

}  // namespace platform::sound
