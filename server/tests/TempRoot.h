// Where the service's tests make their folders: TMPDIR when set (the test command gives each run
// its own), else /tmp.
#pragma once

#include <cstdlib>
#include <string>

namespace lbtest {

inline std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace lbtest
