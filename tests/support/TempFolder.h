#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// A new, empty folder that no other test and no other process shares: made by mkdtemp as
// "<TMPDIR, else /tmp>/beatsweep-<prefix>-<test name>-XXXXXX" (the running test's name, when
// there is one, so a folder left behind says whose it was). Two checkouts testing at once on one
// machine, or two tests of one program run by ctest -j, never see each other's files. A failed
// mkdtemp is a test failure and returns an empty path.
//
//   NewTempFolder("prefs") while PreferencesTest.Loads runs: /tmp/beatsweep-prefs-Loads-a81Qz0
std::filesystem::path NewTempFolder(const std::string& prefix);

// The same folder, removed with everything in it at the end of its scope.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) : path_(NewTempFolder(prefix)) {}
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
