#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// The game executable in a real window on an X server of its own (tests/e2e/with-xvfb.sh, whose
// server picks a free display itself, so any number of window tests start at once), started in the
// background so that a test can read its trace and send it X input while it plays.
//
// The run is pinned to the x11 video driver and the software renderer (pictures that compare
// byte for byte), and runs with ASAN_OPTIONS=detect_leaks=0: an X11 window leaks inside system
// libraries, which is no fault of the game's. The screen is 1280 x 1024, so the game's
// 540 x 960 window fits whole and nothing scales it.
//
//   XvfbGame game;
//   ASSERT_TRUE(game.Start({"--autoplay", "perfect", "--screenshot", shot, "--at", "2"}, dir));
//   EXPECT_EQ(game.Wait(120), 0) << game.Log();
class XvfbGame {
 public:
  XvfbGame() = default;
  ~XvfbGame();
  XvfbGame(const XvfbGame&) = delete;
  XvfbGame& operator=(const XvfbGame&) = delete;

  // The programs a window test needs that are not on PATH, space-separated ("" when all are):
  // xauth, Xvfb and mcookie for the X server, and xdotool too for real input.
  static std::string MissingTools(bool realInput);

  // Starts BEATSWEEP_EXE with `args` on its X server; its output goes to work/game.log. False
  // (with the reason in Log()) when nothing could be started.
  bool Start(const std::vector<std::string>& args, const std::filesystem::path& work);
  bool running();
  // Waits up to `seconds` for the run to end by itself: its exit status, 128 + the signal that
  // ended it, or -1 when it is still running after that time (it is then left running).
  int Wait(double seconds);
  // Asks the game to quit (SIGTERM, which SDL turns into a quit, so it ends cleanly) and waits
  // up to `seconds`; a run that will not end is then killed with its X server. Exit status.
  int Stop(double seconds = 30.0);

  // Waits up to `seconds` until the run has said where it is (display and game process).
  bool WaitForDisplay(double seconds);
  // Waits up to `seconds` for the game's window ("Beat Sweep") to be mapped: its X window id,
  // or "" when none appeared.
  std::string WaitForWindow(double seconds);
  // Runs xdotool with `args` (one shell word list) against this run's display; true on exit
  // status 0. Its output goes to `out` when given.
  bool Xdotool(const std::string& args, std::string* out = nullptr);
  // The window's size in window points, from xdotool; false when it cannot be read.
  bool WindowSize(const std::string& window, int& width, int& height);

  // Everything the run printed so far (the X server's start, SDL and the game).
  std::string Log() const;

 private:
  void Reap(int status);
  void KillGroup(int signal);

  std::filesystem::path work_;
  pid_t runner_ = -1;  // with-xvfb.sh, leader of its own process group (X server and game in it)
  pid_t game_ = -1;
  std::string display_;
  std::string xauthority_;
  int status_ = -1;
  bool exited_ = false;
  std::string startError_;
};
