// The header / entries / "end <count> <crc>" framing shared by the game's small text files.
#include "platform/ChecksummedLines.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <vector>

namespace platform::checksummed_lines {
namespace {

// One table entry per byte value: the byte's eight shift-and-xor steps done in advance, so
// a file costs one lookup per byte rather than eight branches.
constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

constexpr std::string_view kEnd = "end ";

// "end <decimal> <8 hex digits>" and nothing else; fills `count` and `crc`. Leading zeros and
// upper-case hex are read as their values (a hand-edited file is judged by what it says).
bool ParseEndLine(std::string_view line, std::size_t& count, std::uint32_t& crc) {
  if (!line.starts_with(kEnd)) return false;
  const std::string_view rest = line.substr(kEnd.size());
  const auto [countEnd, countErr] = std::from_chars(rest.data(), rest.data() + rest.size(), count);
  const auto countLen = static_cast<std::size_t>(countEnd - rest.data());
  if (countErr != std::errc{} || countLen == 0 || countLen >= rest.size() || rest[countLen] != ' ')
    return false;
  const std::string_view crcText = rest.substr(countLen + 1);
  if (crcText.size() != 8) return false;
  const auto [crcEnd, crcErr] =
      std::from_chars(crcText.data(), crcText.data() + crcText.size(), crc, 16);
  return crcErr == std::errc{} && crcEnd == crcText.data() + crcText.size();
}

std::string LineName(std::size_t number) {
  return "line " + std::to_string(number);
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes)
    crc = (crc >> 8) ^ kTable[(crc ^ static_cast<unsigned char>(c)) & 0xFFu];
  return ~crc;
}

std::string EndLine(std::size_t count, std::uint32_t crc) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(crc));
  return std::string(kEnd) + std::to_string(count) + " " + hex;
}

Encoder::Encoder(std::string_view header) : text_(header) {
  text_ += '\n';
}

void Encoder::Add(std::string_view line) {
  text_ += line;
  text_ += '\n';
  ++count_;
}

std::string Encoder::Finish() && {
  text_ += EndLine(count_, Crc32(text_));
  text_ += '\n';
  return std::move(text_);
}

std::string Read(std::string_view text, const Format& format, const EntryReader& entry) {
  if (text.empty()) return "it is empty";
  if (text.back() != '\n') return "it is truncated: its last line is cut off";

  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }

  if (lines[0] != format.header) {
    // "beatsweep-settings 2" is ours, from a newer build; anything else is not ours at all.
    const std::size_t space = format.header.rfind(' ');
    if (space != std::string_view::npos && lines[0].starts_with(format.header.substr(0, space + 1)))
      return "the first line names a format version this build cannot read (it reads \"" +
             std::string(format.header) + "\")";
    return "it is not a " + std::string(format.kind) + " of this game: the first line is not \"" +
           std::string(format.header) + "\"";
  }

  std::size_t count = 0;
  std::uint32_t crc = 0;
  if (lines.size() < 2 || !ParseEndLine(lines.back(), count, crc)) {
    // Say which: text after a good end line (two files run together, an appended line), a
    // broken end line, or none at all (cut off at a line break).
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
      std::size_t c = 0;
      std::uint32_t x = 0;
      if (ParseEndLine(lines[i], c, x)) return LineName(i + 2) + " follows the end line";
    }
    if (lines.size() >= 2 && lines.back().starts_with(kEnd))
      return "its end line (" + LineName(lines.size()) + ") is malformed";
    return "it is truncated: the end line is missing";
  }

  const std::size_t entries = lines.size() - 2;
  for (std::size_t i = 1; i <= entries; ++i) {
    if (std::string problem = entry(lines[i], i + 1); !problem.empty())
      return LineName(i + 1) + " " + problem;
  }
  if (count != entries) {
    return "the end line counts " + std::to_string(count) + " entries but the file holds " +
           std::to_string(entries);
  }
  const auto endStart = static_cast<std::size_t>(lines.back().data() - text.data());
  if (Crc32(text.substr(0, endStart)) != crc) return "its checksum does not match its contents";
  return {};
}

}  // namespace platform::checksummed_lines
