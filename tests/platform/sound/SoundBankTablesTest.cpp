#include "platform/sound/SoundBankTables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sound/FallbackBank.h"
#include "platform/sound/SoundBankSchema.h"
#include "platform/sound/SoundEngine.h"
#include "support/TempFolder.h"

using platform::sound::FallbackBank;
using platform::sound::SoundBank;
using platform::sound::SoundBankSchema;
using platform::sound::SoundBankTables;
using platform::sound::SoundEngine;

namespace {

std::string ShippedText() {
  return std::string(FallbackBank::Json());
}

// The tables the build prepared are the shipped bank as the full reader reads it, field by
// field (floats exactly: the tables spell them in hexadecimal; derived samples included), and
// loading the shipped file gives that same bank.
TEST(SoundBankTablesTest, ThePreparedTablesAreTheShippedBankReadInFull) {
  std::vector<std::string> errors;
  const auto full = SoundBankSchema::Parse(FallbackBank::Json(), "built-in", errors);
  ASSERT_TRUE(full) << (errors.empty() ? "" : errors.front());
  ASSERT_NE(SoundBankTables::Shipped(), nullptr);
  const SoundBank prepared = SoundBankTables::Build(*SoundBankTables::Shipped());
  EXPECT_TRUE(prepared == *full);  // not EXPECT_EQ: a failure would print the whole bank
  size_t notes = 0;
  for (const auto& piece : prepared.pieces())
    for (const auto& stem : piece.stems) notes += stem.notes.size();
  EXPECT_GT(notes, 1000u);  // a real bank, not an empty one equal to an empty one

  const auto loaded = SoundBank::LoadFile(SoundEngine::DefaultBankPath(), errors);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(*loaded == *full);
  EXPECT_TRUE(errors.empty());
}

// A bank file that differs from the compiled-in copy in any byte is read by the full reader:
// its changes count, and a damaged one gives exactly the full reader's messages.
TEST(SoundBankTablesTest, AChangedBankFileIsReadInFull) {
  const std::string shipped = ShippedText();
  const size_t tempo = shipped.find("\"tempo\"");
  ASSERT_NE(tempo, std::string::npos);
  const size_t value = shipped.find_first_of("0123456789", tempo);
  const size_t end = shipped.find_first_not_of("0123456789.", value);
  std::string faster = shipped;
  faster.replace(value, end - value, "123.5");

  const test_support::TempFolder folder("changed-bank");
  const std::filesystem::path path = folder / "bank.json";
  auto write = [&](const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  };
  std::vector<std::string> errors;
  write(faster);
  const auto changed = SoundBank::LoadFile(path.string(), errors);
  ASSERT_TRUE(changed) << (errors.empty() ? "" : errors.front());
  EXPECT_EQ(changed->pieces().front().tempoMilli, 123500);

  const struct {
    const char* name;
    std::string text;
  } damaged[] = {
      {"cut off", shipped.substr(0, shipped.size() / 2)},
      {"a note out of its pattern", shipped.substr(0, shipped.find("\"notes\": [") + 10) +
                                        "[99999, 36, 1, 100], " +
                                        shipped.substr(shipped.find("\"notes\": [") + 10)},
      {"an unknown bus",
       [&] {
         std::string t = shipped;
         const size_t bus = t.find("\"bus\": \"") + 8;
         t.insert(bus, "No");
         return t;
       }()},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.name);
    write(c.text);
    std::vector<std::string> viaTables, viaFull;
    EXPECT_FALSE(SoundBank::LoadFile(path.string(), viaTables));
    EXPECT_FALSE(SoundBankSchema::LoadFile(path.string(), viaFull));
    ASSERT_FALSE(viaTables.empty());
    EXPECT_EQ(viaTables, viaFull);
  }
  std::filesystem::remove(path);

  std::vector<std::string> missing;
  EXPECT_FALSE(SoundBank::LoadFile("/nonexistent/bank.json", missing));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_NE(missing[0].find("/nonexistent/bank.json: the file cannot be read"), std::string::npos);
}

}  // namespace
