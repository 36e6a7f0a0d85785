// The framing shared by the settings, leaderboard, player and queue files: the CRC, the end
// line, and what the reader says about each way a file can be broken.
#include "platform/ChecksummedLines.h"

#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace lines = platform::checksummed_lines;

constexpr lines::Format kFormat{"beatsweep-test 1", "test file"};

TEST(ChecksummedLinesTest, TheCrcIsTheZlibOneAndTheEndLineIsItsEightLowercaseHexDigits) {
  // The standard check value of CRC-32/ISO-HDLC; any other polynomial, start or final xor
  // gives something else.
  EXPECT_EQ(lines::Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(lines::Crc32(""), 0u);
  EXPECT_EQ(lines::Crc32(std::string("\0\xff", 2)), 0x6CDBFD72u);  // every bit of a byte counts
  EXPECT_EQ(lines::EndLine(2, 0xB07B4333u), "end 2 b07b4333");
  EXPECT_EQ(lines::EndLine(0, 0x0000ABCDu), "end 0 0000abcd");  // zero-padded to 8
}

TEST(ChecksummedLinesTest, TheEncoderWritesHeaderEntriesAndACountedChecksummedEnd) {
  lines::Encoder encoder(kFormat.header);
  encoder.Add("a=1");
  encoder.Add("end 1200 20240501T101500Z Ada");  // an entry may start with "end "
  const std::string text = std::move(encoder).Finish();
  // Pinned from zlib (python3 -c "import zlib; print(hex(zlib.crc32(b'...')))"), not from the
  // code under test.
  EXPECT_EQ(text,
            "beatsweep-test 1\n"
            "a=1\n"
            "end 1200 20240501T101500Z Ada\n"
            "end 2 0cffd5df\n");

  std::vector<std::pair<std::string, std::size_t>> seen;
  EXPECT_EQ(lines::Read(text, kFormat,
                        [&](std::string_view line, std::size_t number) {
                          seen.emplace_back(line, number);
                          return std::string();
                        }),
            "");
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::size_t>>{
                      {"a=1", 2}, {"end 1200 20240501T101500Z Ada", 3}}));

  EXPECT_EQ(lines::Read(lines::Encoder(kFormat.header).Finish(), kFormat,
                        [](std::string_view, std::size_t) { return std::string("no entries"); }),
            "")
      << "a file with no entries is a good file";
}

// Each way a file can be broken, and the words the one log line gives for it.
struct BrokenCase {
  const char* name;
  std::string text;
  std::string why;
};

std::string Framed(std::initializer_list<const char*> entries) {
  lines::Encoder encoder(kFormat.header);
  for (const char* e : entries) encoder.Add(e);
  return std::move(encoder).Finish();
}

TEST(ChecksummedLinesTest, ABrokenFileIsRefusedWithWhatIsWrongWithIt) {
  const std::string good = Framed({"a=1", "b=2"});
  const std::string endLine = "end 2 e80e9dad\n";  // zlib's crc32 of the three lines above it
  ASSERT_EQ(good, "beatsweep-test 1\na=1\nb=2\n" + endLine);
  const BrokenCase cases[] = {
      {"Empty", "", "it is empty"},
      {"CutMidLine", good.substr(0, good.size() - 3), "it is truncated: its last line is cut off"},
      {"CutAtALineBreak", "beatsweep-test 1\na=1\n", "it is truncated: the end line is missing"},
      {"HeaderOnly", "beatsweep-test 1\n", "it is truncated: the end line is missing"},
      {"NotOurs", "[test]\na=1\n",
       "it is not a test file of this game: the first line is not \"beatsweep-test 1\""},
      {"NewerVersion", "beatsweep-test 2\nend 0 00000000\n",
       "the first line names a format version this build cannot read (it reads "
       "\"beatsweep-test 1\")"},
      {"TextAfterTheEnd", good + "c=3\n", "line 5 follows the end line"},
      {"MalformedEnd", "beatsweep-test 1\na=1\nend 1 xyz\n", "its end line (line 3) is malformed"},
      {"EndWithoutCrc", "beatsweep-test 1\nend 0\n", "its end line (line 2) is malformed"},
      {"CrcTooLong", "beatsweep-test 1\nend 0 0000000000\n", "its end line (line 2) is malformed"},
      {"BadEntry", Framed({"a=1", "bad"}), "line 3 is bad"},
      {"CountTooHigh", "beatsweep-test 1\na=1\nb=2\nend 3" + endLine.substr(5),
       "the end line counts 3 entries but the file holds 2"},
      {"FlippedByte", "beatsweep-test 1\na=7\nb=2\n" + endLine,
       "its checksum does not match its contents"},
      {"EntryLost", "beatsweep-test 1\na=1\n" + endLine,
       "the end line counts 2 entries but the file holds 1"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string why = lines::Read(c.text, kFormat, [](std::string_view line, std::size_t) {
      return line == "bad" ? std::string("is bad") : std::string();
    });
    EXPECT_EQ(why, c.why);
  }
}

TEST(ChecksummedLinesTest, AHandEditedEndLineIsJudgedByTheValuesItGives) {
  // Upper-case hex and a leading zero say the same count and CRC as the written form.
  const std::string good = Framed({"a=1"});
  const std::size_t at = good.rfind("end 1 ");
  std::string upper = good;
  for (std::size_t i = at + 6; i < upper.size(); ++i)
    upper[i] = static_cast<char>(std::toupper(upper[i]));
  std::string zero = good;
  zero.insert(at + 4, "0");
  const auto none = [](std::string_view, std::size_t) { return std::string(); };
  EXPECT_EQ(lines::Read(upper, kFormat, none), "");
  EXPECT_EQ(lines::Read(zero, kFormat, none), "");
}

}  // namespace
