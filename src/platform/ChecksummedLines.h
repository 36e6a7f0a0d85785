#pragma once

// The framing every small text file the game keeps on disk shares (settings, local leaderboard,
// player, submission queue): a header line, one line per entry, and a counted, checksummed end.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::checksummed_lines {

// A framed file, every line ending in '\n':
//
//   beatsweep-settings 1        <- the header: the format's name, a space, its version
//   Currency=25                 <- entry lines, as many as the format has
//   MaxScore=1200
//   end 2 b07b4333              <- "end <entries> <CRC-32 of every byte before this line>"
//
// The end line is always the last line, so an entry that happens to start with "end " (a board
// named "end") is still an entry. A file cut anywhere loses or breaks its end line and a
// changed byte breaks the checksum, so truncation and garbage are both caught on load.

// CRC-32 as zlib and PNG compute it (reflected polynomial 0xEDB88320, starting from and
// finally inverted with 0xFFFFFFFF). Crc32("123456789") == 0xCBF43926.
std::uint32_t Crc32(std::string_view bytes);

// "end <count> <crc as 8 lowercase hex digits>", without its '\n'.
std::string EndLine(std::size_t count, std::uint32_t crc);

// Builds a framed file: the header, then Add() for each entry, then Finish() for the bytes.
class Encoder {
 public:
  explicit Encoder(std::string_view header);
  // One entry line; `line` holds no '\n' (the format's encoder keeps control characters out).
  void Add(std::string_view line);
  // The whole file, end line included. Spends the encoder: std::move(encoder).Finish().
  std::string Finish() &&;

 private:
  std::string text_;
  std::size_t count_ = 0;
};

// What a reader expects: the exact header line, and what to call the file in a message.
struct Format {
  std::string_view header;  // "beatsweep-settings 1"
  std::string_view kind;    // "settings file": "it is not a settings file of this game"
};

// Reads one entry line (without its '\n'); returns "" to go on, or what is wrong with the line
// ("has a value that is not a whole number"), which the reader prefixes with "line <n> ".
// `lineNumber` counts from 1 at the header, so the first entry is line 2.
using EntryReader = std::function<std::string(std::string_view line, std::size_t lineNumber)>;

// Checks the framing of `text` and hands each entry line, in file order, to `entry`. Returns ""
// when the whole file is good, else why it is not, as words for one log line: "it is empty",
// "it is truncated: its last line is cut off", "it is not a settings file of this game: the
// first line is not \"beatsweep-settings 1\"", "the first line names a format version this
// build cannot read (...)", "it is truncated: the end line is missing", "line 5 follows the end
// line", "its end line (line 4) is malformed", "line 3 <what `entry` said>", "the end line
// counts 3 entries but the file holds 2", "its checksum does not match its contents". The
// entries are read before the count and the checksum are checked, so a hand-edited line is
// named by its number; an entry reader that fills a result must let the caller throw that away
// when the answer is not "".
std::string Read(std::string_view text, const Format& format, const EntryReader& entry);

}  // namespace platform::checksummed_lines
