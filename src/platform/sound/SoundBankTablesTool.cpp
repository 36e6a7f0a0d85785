// The build-time tool that prepares the shipped sound bank's tables (SoundBankTables):
//
//   bank_tables_tool OUTPUT.cpp
//
// reads the compiled-in bank (FallbackBank: the bytes of assets/sound/bank.json) with the
// game's own reader and writes the tables to OUTPUT.cpp, touching the file only when its text
// changes. Built and run by src/platform/CMakeLists.txt; never part of the game.
//
// A shipped bank with problems does not stop the build: the tool prints them and writes tables
// that hold no bank, so the game reads that bank in full and reports the same problems at
// start, as it would without the tables.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/sound/FallbackBank.h"
#include "platform/sound/SoundBankSchema.h"
#include "platform/sound/SoundBankTables.h"

using platform::sound::FallbackBank;
using platform::sound::SoundBankSchema;
using platform::sound::SoundBankTables;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "bank tables: usage: %s OUTPUT.cpp\n", argc > 0 ? argv[0] : "tool");
    return 2;
  }
  const std::filesystem::path output = argv[1];
  std::vector<std::string> errors;
  const auto bank = SoundBankSchema::Parse(FallbackBank::Json(), "assets/sound/bank.json", errors);
  if (!bank) {
    std::fprintf(stderr,
                 "bank tables: warning: the shipped sound bank has %zu problem(s); the game "
                 "will read it in full at every start and log them:\n",
                 errors.size());
    for (const std::string& e : errors) std::fprintf(stderr, "  %s\n", e.c_str());
  }
  std::ostringstream text;
  SoundBankTables::Write(bank ? &*bank : nullptr, text);

  {
    std::ifstream old(output, std::ios::binary);
    if (old && std::string(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()) ==
                   text.str())
      return 0;
  }
  std::filesystem::path temporary = output;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text.str();
    if (!out.flush()) {
      std::fprintf(stderr, "bank tables: cannot write %s: check the build folder\n",
                   temporary.string().c_str());
      return 1;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, output, error);
  if (error) {
    std::fprintf(stderr, "bank tables: cannot write %s (%s): check the build folder\n",
                 output.string().c_str(), error.message().c_str());
    return 1;
  }
  return 0;
}
