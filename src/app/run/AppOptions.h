#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One picture of the window: the first frame at or after `at` seconds of game time.
struct ScreenshotRequest {
  std::string path;
  double at = 0;
};

// What the command line asks of a run, for both the window and the headless runner.
struct AppOptions {
  bool headless = false;
  std::string autoplay;  // "", "perfect", "good", "sloppy" or "idle"
  uint32_t seed = 1;
  double minutes = 0;  // headless: a bound on game time; 0 = until the run ends
  std::string dataDir;
  // Folder of the player's preferences (preferences.json); empty: the user's config folder.
  std::string configDir;
  int fps = 60;
  bool fpsGiven = false;  // --fps was on the command line: it wins over the preference
  bool json = false;
  std::string tracePath;
  bool mute = false;
  std::string renderAudioPath;
  // --screenshot FILE --at SECONDS, repeatable: the n-th --at goes with the n-th --screenshot.
  // A single --screenshot without --at is taken at the first frame.
  std::vector<ScreenshotRequest> screenshots;
  double quitAfter = 0;  // window: quit after this many game seconds; 0 = never
  bool stats = false;
  // Window: auto (the software renderer where OpenGL would run on the CPU), software,
  // accelerated, or an SDL render driver name.
  std::string renderer = "auto";
  bool fullscreen = false;
  std::string configPath;
  std::string leaderboardId;
  // The shared leaderboard service's address; empty: the config's "leaderboardUrl".
  std::string leaderboardUrl;
  // The name other players see on the shared boards (kept with the player; empty: unchanged).
  std::string playerName;
  std::string adGameId;
  std::string socialLink;
  std::string soundFont;
  // Headless and autoplay: what the player does at a continue offer ("pay", "video",
  // "decline"), and how many runs to play (Restart after each game over).
  std::string continueChoice = "decline";
  int runs = 1;
  // The ad service's behaviour ("ok", "skip", "fail", "never", "none"); empty: the config's.
  std::string ads;
  // Autoplay in the menu: the skin (its prefix, "beach") to buy once the wallet pays it and to
  // select; with it, each game over goes back through Main menu. Empty: no shopping.
  std::string shop;
  // Autoplay in the menu: how many coin videos to watch before the first run.
  int freeCoins = 0;
  // A development run: the menu's intro is not shown.
  bool noIntro = false;
  // Write the run's replay here when it ends; play the replay there back instead of playing.
  std::string recordPath;
  std::string replayPath;
};

// Parses argv. Returns the options, or the exit status to leave with: 0 after --help or
// --version (printed on stdout), 2 for a bad flag or value (with a message that names it on
// stderr).
struct ParsedOptions {
  AppOptions options;
  std::optional<int> exitNow;
};
ParsedOptions ParseAppOptions(int argc, char** argv);
