/*
 * Names a folder after the running test, has mkdtemp create it, and deletes the tree when the
 * owning TempFolder is destroyed.
 */
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <system_error>

namespace test_support {

namespace {

// The folder's name keeps letters, digits, '-' and '_': a parameterised test's "Case/3" would
// otherwise make a subfolder.
std::string Tidy(std::string text) {
  for (char& c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    if (!keep) c = '_';
  }
  return text;
}

}  // namespace

std::filesystem::path NewTempFolder(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the folder would land in the working directory.
  const std::filesystem::path base = tmp && *tmp ? tmp : "/tmp";
  std::string name = "beatsweep-" + prefix;
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
    name += "-" + std::string(info->name()).substr(0, 80);
  std::string pattern = (base / (Tidy(name) + "-XXXXXX")).string();
  // mkdtemp overwrites the six trailing X's in place, so afterwards pattern holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
    return {};
  }
  return pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload reports filesystem errors in ec, because an exception escaping a
  // destructor would terminate the test process.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace test_support
