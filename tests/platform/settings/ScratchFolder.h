#pragma once

#include <filesystem>
#include <string>

namespace settings_test {

// A fresh empty folder under the test temp folder, removed with everything in it at the end of
// its scope, so every test gets its own data folder.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Whole-file helpers for checking what is on disk byte for byte.
  static std::string Read(const std::filesystem::path& file);
  static void Write(const std::filesystem::path& file, const std::string& bytes);

 private:
  std::filesystem::path path_;
};

}  // namespace settings_test
