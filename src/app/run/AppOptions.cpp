#include "app/run/AppOptions.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "app/run/HeadlessRunner.h"
#include "scenes/GameLayout.h"

namespace {

// A number of seconds or minutes that must be finite and inside [lo, hi] (above lo when
// `aboveLow`). CLI11's own range checks compare with < and >, which every comparison with NaN
// fails, so "--quit-after nan" used to pass; this one names the flag and the range instead:
// "--minutes: must be a finite number above 0 and at most 10000, not \"1e308\"".
CLI::Validator FiniteIn(double lo, double hi, bool aboveLow) {
  char range[96];
  std::snprintf(range, sizeof range, "%s %g and at most %g", aboveLow ? "above" : "from", lo, hi);
  const std::string expect = std::string("must be a finite number ") + range;
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        const bool parsed = !text.empty() && end == text.c_str() + text.size();
        if (parsed && std::isfinite(v) && (aboveLow ? v > lo : v >= lo) && v <= hi) return "";
        return expect + ", not \"" + text.substr(0, 40) + "\"";
      },
      std::string("NUMBER ") + range);
}

#ifndef BEATSWEEP_VERSION
#error "BEATSWEEP_VERSION (the project's version) comes from src/app/CMakeLists.txt"
#endif

// The environment variables the game reads, for the end of --help. The README's table lists the
// same ones: change both together.
constexpr const char* kEnvironmentHelp =
    "Environment:\n"
    "  BEATSWEEP_DATA_DIR     folder for saved progress when --data-dir is not given\n"
    "  BEATSWEEP_CONFIG_DIR   folder for preferences.json when --config-dir is not given\n"
    "  BEATSWEEP_ASSET_DIR    the assets folder (config.json, the sound bank, the sprites) when\n"
    "                         none is beside the game (../share/beatsweep) or in its build tree\n"
    "  BEATSWEEP_FONT_DIR     window: the only folder searched for the DejaVu Sans fonts\n"
    "  BEATSWEEP_LOG          \"info\" also prints the debug log's info lines\n"
    "  XDG_DATA_HOME          absolute: the data folder is $XDG_DATA_HOME/beatsweep\n"
    "  XDG_CONFIG_HOME        absolute: the config folder is $XDG_CONFIG_HOME/beatsweep\n"
    "  HOME                   else ~/.local/share/beatsweep and ~/.config/beatsweep\n"
    "  USER                   your name on the local leaderboard (else \"Player\")\n"
    "  DISPLAY, WAYLAND_DISPLAY  window: the display; with neither the game exits with status 2\n"
    "  SDL_VIDEODRIVER        window: SDL's video driver by name (dummy and offscreen need no "
    "display)\n"
    "  SDL_RENDER_DRIVER      window: SDL's render driver by name, in place of --renderer auto\n";

// A day of game time for one window run or picture; a week for a headless bound (the soak
// plays ten hours). Larger values are typing mistakes that would never end.
constexpr double kMaxWindowSeconds = 24 * 3600.0;
constexpr double kMaxHeadlessMinutes = 10000.0;

}  // namespace

ParsedOptions ParseAppOptions(int argc, char** argv) {
  ParsedOptions result;
  AppOptions& o = result.options;
  CLI::App app{
      "Beat Sweep: clean the lanes on the beat.\n"
      "Without flags it opens the game window; --headless runs the game without a window or "
      "sound device, as fast as the CPU allows."};
  app.set_version_flag("--version", "beatsweep " BEATSWEEP_VERSION,
                       "Print \"beatsweep <version>\" and exit");
  app.footer(kEnvironmentHelp);
  app.add_flag("--headless", o.headless, "No window and no sound device; a virtual clock");
  app.add_option("--autoplay", o.autoplay,
                 "Let the autoplay player play: perfect, good, sloppy, idle")
      ->check(CLI::IsMember({"perfect", "good", "sloppy", "idle"}));
  app.add_option("--seed", o.seed, "Seed of the game's and the player's random draws")
      ->check(CLI::NonNegativeNumber);
  char minutesHelp[96];
  std::snprintf(minutesHelp, sizeof minutesHelp,
                "Headless: stop after this many minutes of game time (default %g)",
                HeadlessRunner::kDefaultMinutes);
  app.add_option("--minutes", o.minutes, minutesHelp)
      ->check(FiniteIn(0, kMaxHeadlessMinutes, true));
  app.add_option("--data-dir", o.dataDir,
                 "Folder for saved progress (default: the user's data folder)");
  app.add_option("--config-dir", o.configDir,
                 "Folder for the player's preferences, preferences.json (default: the user's "
                 "config folder)");
  CLI::Option* fps =
      app.add_option("--fps", o.fps,
                     "Frames per second (headless virtual clock; window: instead of the "
                     "options' frame-rate cap)")
          ->check(CLI::Range(10, 1000));
  app.add_flag("--json", o.json, "Headless: print the run summary as JSON");
  app.add_option("--trace", o.tracePath, "Write one JSON line per game event to this file");
  app.add_flag("--mute", o.mute, "No sound this run (the options' volumes are kept)");
  app.add_option("--render-audio", o.renderAudioPath,
                 "Headless: write the whole mix to this WAV file");
  // Repeatable, one value per occurrence: "--screenshot a.png --at 2 --screenshot b.png --at 40".
  std::vector<std::string> shotPaths;
  std::vector<double> shotTimes;
  app.add_option(
         "--screenshot", shotPaths,
         "Window: write a PNG of the window at --at seconds, and what it shows to FILE.json "
         "(repeatable, each with its own --at)")
      ->allow_extra_args(false);
  app.add_option("--at", shotTimes, "Game time in seconds of the screenshot given with it")
      ->check(FiniteIn(0, kMaxWindowSeconds, false))
      ->allow_extra_args(false);
  app.add_option("--quit-after", o.quitAfter, "Window: quit after this many seconds of game time")
      ->check(FiniteIn(0, kMaxWindowSeconds, true));
  app.add_flag("--stats", o.stats,
               "Window: print frame-time and memory figures and the renderer at the end");
  app.add_option("--renderer", o.renderer,
                 "Window: auto (software where OpenGL has no GPU), software, accelerated, or an "
                 "SDL render driver name");
  app.add_flag("--fullscreen", o.fullscreen, "Window: start in fullscreen (F11 toggles)");
  app.add_option("--config", o.configPath, "Game configuration file (default: assets/config.json)");
  app.add_option("--leaderboard-id", o.leaderboardId,
                 "Override the leaderboard identifier setting");
  app.add_option("--leaderboard-url", o.leaderboardUrl,
                 "Shared leaderboard service, http://HOST:PORT (default: the leaderboardUrl "
                 "setting; none keeps the board in the data folder)");
  app.add_option("--player-name", o.playerName,
                 "Your name on the shared leaderboard: letters, digits and spaces, 3-16 long");
  app.add_option("--ad-game-id", o.adGameId, "Override the ad service's game identifier setting");
  app.add_option("--social-link", o.socialLink, "Override the social page link setting");
  app.add_option("--soundfont", o.soundFont, "General MIDI SoundFont for the music");
  app.add_option("--continue", o.continueChoice,
                 "Autoplay: what to do at a continue offer: pay, video or decline")
      ->check(CLI::IsMember({"pay", "video", "decline"}));
  app.add_option("--runs", o.runs,
                 "Headless: play this many runs, pressing Restart after each game over")
      ->check(CLI::Range(1, 100000));
  app.add_option("--ads", o.ads,
                 "Ad service behaviour: ok, skip, fail, never (never ready) or none (no content)")
      ->check(CLI::IsMember({"ok", "skip", "fail", "never", "none"}));
  std::vector<std::string> skins(std::begin(game_layout::kSkinNames),
                                 std::end(game_layout::kSkinNames));
  app.add_option(
         "--shop", o.shop,
         "Autoplay: buy this skin at the menu once the wallet pays it, select it, and leave "
         "each game over through Main menu")
      ->check(CLI::IsMember(skins));
  app.add_option("--free-coins", o.freeCoins,
                 "Autoplay: watch this many coin videos in the menu before the first run")
      ->check(CLI::Range(0, 1000));
  app.add_flag("--no-intro", o.noIntro, "Development run: skip the menu's intro");
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help or --version: printed on stdout, status 0
    result.exitNow = app.exit(e);
    return result;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "beatsweep: %s\nRun 'beatsweep --help' for the flags.\n", e.what());
    result.exitNow = 2;
    return result;
  }
  o.fpsGiven = fps->count() > 0;
  if (!shotPaths.empty() && o.headless) {
    std::fprintf(stderr, "beatsweep: --screenshot needs the window; drop --headless\n");
    result.exitNow = 2;
    return result;
  }
  // Pairs in order. The single form may leave out --at (the first frame); with more than one
  // picture every one needs its time, or which time goes with which would be a guess.
  const bool singleWithoutTime = shotPaths.size() == 1 && shotTimes.empty();
  if (shotTimes.size() != shotPaths.size() && !singleWithoutTime) {
    std::fprintf(stderr,
                 "beatsweep: %zu --screenshot and %zu --at given; give each --screenshot FILE its "
                 "own --at SECONDS\nRun 'beatsweep --help' for the flags.\n",
                 shotPaths.size(), shotTimes.size());
    result.exitNow = 2;
    return result;
  }
  for (size_t i = 0; i < shotPaths.size(); ++i)
    o.screenshots.push_back({shotPaths[i], i < shotTimes.size() ? shotTimes[i] : 0.0});
  return result;
}
