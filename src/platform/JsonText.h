#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// How every JSON file of the game is read: the configuration, the sound bank and the sprite
// manifest. Hand-edited and downloaded files can hold anything, so a reader never throws,
// never recurses without a bound and never reads without a limit.
namespace platform::json_text {

// Our files nest 5 levels at most (bank -> pieces -> stems -> notes -> [t, n]); 64 is far above
// that and far below what overflows a stack (100,000 levels did, in the dump of a message).
constexpr int kMaxDepth = 64;
// The largest JSON file we read: the sound bank is about 180 KB.
constexpr off_t kMaxFileBytes = 4 << 20;

// Parses `text` into `out`. Returns "" on success, else one short sentence for a log line that
// says where and what: "it is not valid JSON at line 3, column 14 (near \"tru\")", "the value
// at line 1, column 20 is out of range (1e400)", "it nests lists and objects deeper than 64
// levels (at line 1, column 65)". Catches every exception of the JSON library; `out` is null
// on failure.
std::string Parse(std::string_view text, nlohmann::json& out, int maxDepth = kMaxDepth);

// Reads `file` whole into `out`: regular files only (a FIFO, a device such as /dev/zero or a
// folder is refused without blocking), at most `maxBytes`. Returns "" or why not, e.g. "is
// not a regular file (a device, a pipe or a socket)" or "is larger than 4194304 bytes".
std::string ReadFile(const std::filesystem::path& file, std::string& out,
                     off_t maxBytes = kMaxFileBytes);

// A short picture of a value for a message: at most `maxBytes` of text, nested lists and
// objects below the first level shown as [...] and {...}, control characters escaped, and "…"
// where it was cut. Excerpt of a 100,000-deep [[[...]]] is "[[...]]".
std::string Excerpt(const nlohmann::json& value, std::size_t maxBytes = 60);

}  // namespace platform::json_text
