#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// A value from a file or the command line made fit for one log line: control characters,
// quotes and backslashes escaped ("\n", "\t", "\"", "\\", "\x1b"), bytes that are not UTF-8
// shown as "\xNN", and anything longer than `maxBytes` cut at a character boundary and marked
// with "…". So a 1 MB key in a damaged file prints as 80 bytes and the line stays one line:
//   LogText("a\nb") == "a\\nb";  LogText(std::string(200, 'x'), 10) == "xxxxxxxxxx…"
std::string LogText(std::string_view value, std::size_t maxBytes = 80);

// LogText in double quotes.
std::string LogQuoted(std::string_view value, std::size_t maxBytes = 80);

}  // namespace platform
