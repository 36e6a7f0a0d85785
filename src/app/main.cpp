#include <CLI/CLI.hpp>

#include <cstdio>

#include "engine/World.h"
#include "scenes/Scenes.h"

int main(int argc, char** argv) {
  CLI::App app{"Beat Sweep: a rhythm game in three lanes"};
  bool headless = false;
  double minutes = 1.0;
  app.add_flag("--headless", headless, "Run without a window or sound device, on a virtual clock");
  app.add_option("--minutes", minutes, "Game minutes to run headless")->check(CLI::PositiveNumber);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }

  engine::World world;
  scenes::RegisterAll(world);
  if (!world.HasScene(scenes::kMainMenuScene)) {
    std::fprintf(stderr, "beatsweep: the scenes are not part of this build yet\n");
    return 1;
  }
  world.LoadSceneNow(scenes::kMainMenuScene);
  const long frames = static_cast<long>(minutes * 60.0 * 60.0);
  for (long i = 0; i < frames && !world.quitRequested(); ++i) world.Frame(1.0 / 60.0);
  std::printf("frames: %ld\n", frames);
  return 0;
}
