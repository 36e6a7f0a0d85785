/*
 * Runs the game as a child process under a private X display and lets a test drive it through
 * xdotool. Start spawns a shell chain whose inner shell leaves the display, the auth file and the
 * game's pid in the file "where" before it becomes the game. WaitForDisplay reads that file into
 * the state Xdotool and Stop rely on, so WaitForWindow comes after Start and before any click. The
 * child's exit is collected once, in Reap, and its status is kept for later calls to Wait and
 * Stop.
 */
#include "XvfbGame.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The interval of every wait below: short against the game's frame, long against a poll's cost.
constexpr auto kPoll = std::chrono::milliseconds(20);

// Empty PATH entries are skipped, so the current folder is not searched through them; with PATH
// unset, two usual folders stand in.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  return false;
}

// A file that cannot be opened reads as an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Quotes one word for sh.
std::string Quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

XvfbGame::~XvfbGame() {
  if (runner_ > 0 && !exited_) Stop(15.0);
}

// The names come back separated by spaces, as in "Xvfb xdotool"; an empty string means nothing is
// missing.
std::string XvfbGame::MissingTools(bool realInput) {
  std::string missing;
  for (const char* tool : {"xauth", "Xvfb", "mcookie", "xdotool"}) {
    if (!realInput && std::string_view(tool) == "xdotool") continue;
    if (!OnPath(tool)) missing += std::string(missing.empty() ? "" : " ") + tool;
  }
  return missing;
}

bool XvfbGame::Start(const std::vector<std::string>& args, const fs::path& work) {
  work_ = work;
  fs::create_directories(work_);
  // A "where" left by an earlier run in this folder would be taken for the new display.
  fs::remove(work_ / "where");
  // The inner shell writes where it runs (display, auth file, its own pid, which the game
  // keeps through exec), then becomes the game.
  const std::string script =
      "printf '%s\\n%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" \"$$\" > \"$1.tmp\" && "
      "mv \"$1.tmp\" \"$1\" && shift && exec \"$@\"";
  // The "sh" after the script is the inner shell's $0 and the path of "where" its $1; once shifted
  // away, "$@" is the game and its arguments. The rename makes the file appear under its final
  // name already complete.
  std::vector<std::string> argv = {"sh",           BEATSWEEP_SOURCE_DIR "/tests/e2e/with-xvfb.sh",
                                   "1280x1024x24", "sh",
                                   "-c",           script,
                                   "sh",           (work_ / "where").string(),
                                   BEATSWEEP_EXE};
  argv.insert(argv.end(), args.begin(), args.end());

  std::vector<std::string> env;
  // The variables set below are dropped first, so none appears twice; WAYLAND_DISPLAY is dropped
  // for good.
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (v.starts_with("ASAN_OPTIONS=") || v.starts_with("SDL_VIDEODRIVER=") ||
        v.starts_with("SDL_RENDER_DRIVER=") || v.starts_with("WAYLAND_DISPLAY="))
      continue;
    env.emplace_back(v);
  }
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                "detect_leaks=0");
  env.push_back("SDL_VIDEODRIVER=x11");
  env.push_back("SDL_RENDER_DRIVER=software");

  // These pointers reach into argv and env, which must stay unchanged until the spawn.
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  const std::string log = (work_ / "game.log").string();
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Follows the opening of stdout, so that errors share the log.
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);  // its own group: Stop can end the X server with it
  const int rc = posix_spawnp(&runner_, "sh", &files, &attr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns the error number itself.
  if (rc != 0) {
    runner_ = -1;
    startError_ = std::string("cannot start tests/e2e/with-xvfb.sh: ") + std::strerror(rc);
    return false;
  }
  exited_ = false;
  return true;
}

// A death by signal is reported as a shell does: SIGKILL, 9, gives 137.
void XvfbGame::Reap(int status) {
  exited_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Asking also collects a finished child; WNOHANG keeps the call from blocking.
bool XvfbGame::running() {
  if (runner_ <= 0 || exited_) return false;
  int status = 0;
  if (::waitpid(runner_, &status, WNOHANG) == runner_) Reap(status);
  return !exited_;
}

// Returns -1 when time runs out; real statuses are never negative, which Stop relies on.
int XvfbGame::Wait(double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (running() && Clock::now() < deadline) std::this_thread::sleep_for(kPoll);
  return exited_ ? status_ : -1;
}

// A negative pid addresses the whole group, whose id is runner_ because Start made the child its
// leader. Once the child is reaped its pid may be reused, hence the check.
void XvfbGame::KillGroup(int signal) {
  if (runner_ > 0 && !exited_) ::kill(-runner_, signal);
}

// Escalates in three steps: SIGTERM to the game alone, so its own exit status can come through,
// then SIGTERM to the group, then SIGKILL.
int XvfbGame::Stop(double seconds) {
  if (runner_ <= 0) return -1;
  if (!running()) return status_;
  if (game_ > 0) ::kill(game_, SIGTERM);
  if (Wait(seconds) >= 0) return status_;
  KillGroup(SIGTERM);  // with-xvfb.sh, the X server and the game: all started by this object
  if (Wait(5.0) >= 0) return status_;
  KillGroup(SIGKILL);
  // Blocking is fine here, as SIGKILL cannot be caught or ignored.
  int status = 0;
  if (::waitpid(runner_, &status, 0) == runner_) Reap(status);
  return status_;
}

// With 0 seconds the loop is not entered, so the call only tells whether the display is already
// known.
bool XvfbGame::WaitForDisplay(double seconds) {
  if (!display_.empty()) return true;
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < deadline) {
    std::ifstream in(work_ / "where");
    std::string display, auth, pid;
    if (std::getline(in, display) && std::getline(in, auth) && std::getline(in, pid)) {
      display_ = display;
      xauthority_ = auth;
      game_ = static_cast<pid_t>(std::atoi(pid.c_str()));
      return true;
    }
    if (!running()) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

// The arguments reach the shell unquoted, so one string can chain several xdotool commands; the
// caller quotes what needs it. The output, errors included, is handed over even when the command
// fails.
bool XvfbGame::Xdotool(const std::string& args, std::string* out) {
  if (!WaitForDisplay(0)) return false;
  const std::string cmd = "DISPLAY=" + Quoted(display_) + " XAUTHORITY=" + Quoted(xauthority_) +
                          " xdotool " + args + " 2>&1";
  std::FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return false;
  std::string text;
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  const int status = ::pclose(pipe);
  if (out) *out = text;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string XvfbGame::WaitForWindow(double seconds) {
  // One deadline covers both waits, for the display and for the window.
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  if (!WaitForDisplay(seconds)) return "";
  while (Clock::now() < deadline && running()) {
    std::string out;
    // --onlyvisible: the window is mapped, so clicks reach it.
    if (Xdotool("search --onlyvisible --name '^Beat Sweep$'", &out)) {
      std::stringstream ids(out);
      std::string id;
      if (ids >> id) return id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

bool XvfbGame::WindowSize(const std::string& window, int& width, int& height) {
  std::string out;
  if (!Xdotool("getwindowgeometry --shell " + window, &out)) return false;
  // Zeroed first, so a missing line makes the result false.
  width = height = 0;
  std::stringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("WIDTH=")) width = std::atoi(line.c_str() + 6);
    if (line.starts_with("HEIGHT=")) height = std::atoi(line.c_str() + 7);
  }
  return width > 0 && height > 0;
}

std::string XvfbGame::Log() const {
  std::string text = startError_;
  if (!work_.empty()) text += Slurp(work_ / "game.log");
  return text;
}
