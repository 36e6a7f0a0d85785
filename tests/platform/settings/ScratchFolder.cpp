/*
 * Backs tests with a real folder on disk whose files are read and written as raw bytes.
 */
#include "ScratchFolder.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace settings_test {

ScratchFolder::ScratchFolder() : path_(test_support::NewTempFolder("settings")) {}

ScratchFolder::~ScratchFolder() {
  // With an error code a failed removal is ignored; a throw from a destructor would end the
  // program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchFolder::Read(const std::filesystem::path& file) {
  // A file that cannot be opened reads as "", the same as an empty one.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ScratchFolder::Write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // A failed open or write goes unreported.
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace settings_test
