#include "app/run/AppOptions.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "app/run/HeadlessRunner.h"
#include "platform/GameConfig.h"
#include "platform/LogText.h"
#include "platform/leaderboard/BoardRules.h"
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

// A value that may not be empty: --data-dir "" would otherwise fall back to the user's own
// folder without a word (a script with an unset variable saving into the real progress).
CLI::Validator NotEmpty(const char* what) {
  return CLI::Validator(
      [what](std::string& text) -> std::string {
        return text.empty() ? std::string("must name ") + what + ", not be empty" : "";
      },
      "");
}

// A whole number of 32 bits. CLI11's NonNegativeNumber says so with the range of a double
// (309 digits); this names it: "must be a whole number from 0 to 4294967295, not \"-1\"".
CLI::Validator Seed() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const bool digits = !text.empty() && text.size() <= 10 &&
                            text.find_first_not_of("0123456789") == std::string::npos;
        if (digits && std::strtoull(text.c_str(), nullptr, 10) <= 4294967295ull) return "";
        return "must be a whole number from 0 to 4294967295, not " + platform::LogQuoted(text, 40);
      },
      "0..4294967295");
}

// The override of a setting: the same check the configuration file's value gets, so a bad
// --social-link is a refused flag (status 2), not an error line in a game that plays on.
CLI::Validator Setting(const char* name) {
  return CLI::Validator(
      [name](std::string& text) -> std::string {
        const std::string problem = platform::GameConfig::ValueProblem(name, text);
        return problem.empty()
                   ? ""
                   : "cannot be " + platform::LogQuoted(text, 60) + " (" + problem + ")";
      },
      "");
}

// The player's name on the boards: the shared service's rule, for either board.
CLI::Validator PlayerName() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const std::string problem = board_rules::NameProblem(text);
        return problem.empty()
                   ? ""
                   : "cannot be " + platform::LogQuoted(text, 40) + " (" + problem + ")";
      },
      "");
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
// In minutes, unlike the window limit in seconds: 10000 / 60 is about 166.7 hours, just under
// seven days.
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
      ->check(Seed());
  char minutesHelp[96];
  std::snprintf(minutesHelp, sizeof minutesHelp,
                "Headless: stop after this many minutes of game time (default %g)",
                HeadlessRunner::kDefaultMinutes);
  app.add_option("--minutes", o.minutes, minutesHelp)
      ->check(FiniteIn(0, kMaxHeadlessMinutes, true));
  app.add_option("--data-dir", o.dataDir,
                 "Folder for saved progress (default: the user's data folder)")
      ->check(NotEmpty("a folder"));
  app.add_option("--config-dir", o.configDir,
                 "Folder for the player's preferences, preferences.json (default: the user's "
                 "config folder)")
      ->check(NotEmpty("a folder"));
  CLI::Option* fps =
      app.add_option("--fps", o.fps,
                     "Frames per second (headless virtual clock; window: instead of the "
                     "options' frame-rate cap)")
          ->check(CLI::Range(10, 1000));
  app.add_flag("--json", o.json, "Headless: print the run summary as JSON");
  app.add_option("--trace", o.tracePath, "Write one JSON line per game event to this file")
      ->check(NotEmpty("a file"));
  app.add_flag("--mute", o.mute, "No sound this run (the options' volumes are kept)");
  app.add_option("--render-audio", o.renderAudioPath,
                 "Headless: write the whole mix to this WAV file")
      ->check(NotEmpty("a file"));
  // Repeatable, one value per occurrence: "--screenshot a.png --at 2 --screenshot b.png --at 40".
  std::vector<std::string> shotPaths;
  std::vector<double> shotTimes;
  app.add_option(
         "--screenshot", shotPaths,
         "Window: write a PNG of the window at --at seconds, and what it shows to FILE.json "
         "(repeatable, each with its own --at)")
      ->check(NotEmpty("a file"))
      ->allow_extra_args(false);
  app.add_option("--at", shotTimes, "Game time in seconds of the screenshot given with it")
      ->check(FiniteIn(0, kMaxWindowSeconds, false))
      ->allow_extra_args(false);
  app.add_option("--quit-after", o.quitAfter, "Window: quit after this many seconds of game time")
      ->check(FiniteIn(0, kMaxWindowSeconds, true));
  app.add_flag("--stats", o.stats,
               "Window: print frame-time and memory figures and the renderer at the end");
  CLI::Option* renderer =
      app.add_option(
             "--renderer", o.renderer,
             "Window: auto (software where OpenGL has no GPU), software, accelerated, or an "
             "SDL render driver name")
          ->check(NotEmpty("a renderer"));
  app.add_flag("--fullscreen", o.fullscreen, "Window: start in fullscreen (F11 toggles)");
  app.add_option("--config", o.configPath, "Game configuration file (default: assets/config.json)")
      ->check(NotEmpty("a file"));
  app.add_option("--leaderboard-id", o.leaderboardId, "Override the leaderboard identifier setting")
      ->check(Setting("leaderboardId"));
  app.add_option("--leaderboard-url", o.leaderboardUrl,
                 "Shared leaderboard service, http://HOST:PORT (default: the leaderboardUrl "
                 "setting; none keeps the board in the data folder)")
      ->check(Setting("leaderboardUrl"))
      ->check(NotEmpty("an address"));
  app.add_option("--player-name", o.playerName,
                 "Your name on the leaderboard: letters, digits and spaces, 3-16 long")
      ->check(PlayerName());
  app.add_option("--ad-game-id", o.adGameId, "Override the ad service's game identifier setting")
      ->check(Setting("adStoreId"));
  app.add_option("--social-link", o.socialLink, "Override the social page link setting")
      ->check(Setting("socialLink"));
  app.add_option("--soundfont", o.soundFont, "General MIDI SoundFont for the music")
      ->check(NotEmpty("a file"));
  CLI::Option* continueChoice =
      app.add_option("--continue", o.continueChoice,
                     "Autoplay: what to do at a continue offer: pay, video or decline")
          ->check(CLI::IsMember({"pay", "video", "decline"}));
  CLI::Option* runs =
      app.add_option("--runs", o.runs,
                     "Headless: play this many runs, pressing Restart after each game over")
          ->check(CLI::Range(1, 100000));
  app.add_option("--ads", o.ads,
                 "Ad service behaviour: ok, skip, fail, never (never ready) or none (no content)")
      ->check(CLI::IsMember({"ok", "skip", "fail", "never", "none"}));
  std::vector<std::string> skins(std::begin(game_layout::kSkinNames),
                                 std::end(game_layout::kSkinNames));
  CLI::Option* shop =
      app.add_option(
             "--shop", o.shop,
             "Autoplay: buy this skin at the menu once the wallet pays it, select it, and leave "
             "each game over through Main menu")
          ->check(CLI::IsMember(skins));
  CLI::Option* freeCoins =
      app.add_option("--free-coins", o.freeCoins,
                     "Autoplay: watch this many coin videos in the menu before the first run")
          ->check(CLI::Range(0, 1000));
  app.add_flag("--no-intro", o.noIntro, "Development run: skip the menu's intro");
  app.add_option("--record", o.recordPath,
                 "Write this run's replay to FILE when it ends (headless and window)");
  CLI::Option* replay = app.add_option(
      "--replay", o.replayPath,
      "Play the replay in FILE back: headless, the same summary and trace as its recording; in "
      "the window, as it was played");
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
  if (replay->count() > 0 && (!o.autoplay.empty() || !o.recordPath.empty())) {
    std::fprintf(stderr,
                 "beatsweep: --replay plays a recorded run; it takes no --autoplay or --record\n");
    result.exitNow = 2;
    return result;
  }
  // A flag that cannot apply to the mode it is given with is a mistake to say, not to ignore:
  // "--headless --quit-after 5" played 145 s.
  const auto given = [&app](const char* flag) { return app.get_option(flag)->count() > 0; };
  const char* misplaced = nullptr;
  const char* fix = "";
  if (o.headless) {
    for (const char* flag : {"--quit-after", "--stats", "--fullscreen", "--screenshot", "--at"})
      if (!misplaced && given(flag)) misplaced = flag;
    if (!misplaced && renderer->count() > 0) misplaced = "--renderer";
    fix = "it needs the window; drop it or --headless";
  } else {
    for (const char* flag : {"--minutes", "--json", "--render-audio"})
      if (!misplaced && given(flag)) misplaced = flag;
    if (!misplaced && runs->count() > 0) misplaced = "--runs";
    fix = "it is for --headless runs (the window's autoplay plays on by itself)";
    if (!misplaced && o.autoplay.empty()) {
      if (continueChoice->count() > 0) misplaced = "--continue";
      if (!misplaced && shop->count() > 0) misplaced = "--shop";
      if (!misplaced && freeCoins->count() > 0) misplaced = "--free-coins";
      if (misplaced) fix = "it tells the autoplay player what to do; add --autoplay SKILL";
    }
  }
  if (misplaced) {
    std::fprintf(stderr,
                 "beatsweep: %s does nothing %s: %s\nRun 'beatsweep --help' for the flags.\n",
                 misplaced, o.headless ? "with --headless" : "in the window", fix);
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
