#include <cstdio>

#include "app/run/AppOptions.h"
#include "app/run/HeadlessRunner.h"
#include "engine/Log.h"


int main(int argc, char** argv) {
  ParsedOptions parsed = ParseAppOptions(argc, argv);
  if (parsed.exitNow) return *parsed.exitNow;
  const AppOptions& options = parsed.options;

  if (options.headless) {
    engine::Log::SetVerbose(false);
    HeadlessRunner runner(options);
    const RunSummary summary = runner.Run();
    std::fputs((options.json ? summary.ToJson() + "\n" : summary.ToText()).c_str(), stdout);
    return summary.ending == "scene stalled" ? 1 : 0;
  }
#if 0
  std::fprintf(stderr,
               "beatsweep: this build has no window (built without SDL2). Run it headless: "
               "beatsweep --headless --autoplay perfect\n");
  return 2;
#endif
}
