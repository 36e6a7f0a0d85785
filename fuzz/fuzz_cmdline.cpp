// The command line's parser on any arguments (the input split at NUL bytes): never crashes,
// and whatever it accepts has finite numbers inside their ranges.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run/AppOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // What the parser prints (help, errors) is silenced by scripts/fuzz.sh: -close_fd_mask=3.
  std::vector<std::string> args{"beatsweep"};
  std::string arg;
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(data[i]);
    }
  }
  if (!arg.empty()) args.push_back(arg);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  const ParsedOptions parsed = ParseAppOptions(static_cast<int>(argv.size()), argv.data());
  if (parsed.exitNow) return 0;
  const AppOptions& o = parsed.options;
  if (!std::isfinite(o.minutes) || o.minutes < 0 || o.minutes > 10000) std::abort();
  if (!std::isfinite(o.quitAfter) || o.quitAfter < 0 || o.quitAfter > 86400) std::abort();
  for (const auto& shot : o.screenshots)
    if (!std::isfinite(shot.at) || shot.at < 0 || shot.at > 86400) std::abort();
  return 0;
}
