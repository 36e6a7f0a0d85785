#include "platform/links/LinkOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/Log.h"

extern char** environ;

namespace platform {

namespace {
constexpr engine::LogTopic kLog{"links"};
}  // namespace

std::string LinkOpener::UrlProblem(std::string_view url) {
  if (url.empty()) return "the address is empty";
  if (url.size() > 2048) return "the address is longer than 2048 characters";
  const bool http = url.substr(0, 7) == "http://";
  const bool https = url.substr(0, 8) == "https://";
  if (!http && !https) return "only http:// and https:// addresses are opened";
  // RFC 3986 characters only: no spaces, quotes, control bytes or anything a program could read
  // as an option or a second argument.
  static constexpr std::string_view kAllowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%";
  for (char c : url)
    if (kAllowed.find(c) == std::string_view::npos)
      return "the address holds a character outside URL syntax";
  return {};
}

bool LinkOpener::Open(std::string_view url) {
  if (const std::string problem = UrlProblem(url); !problem.empty()) {
    kLog.Error("not opening the link: " + problem);
    return false;
  }
  std::string address(url);
  std::vector<char*> argv{program.data(), address.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    kLog.Error("could not start '" + program + "' to open the link (" + std::strerror(rc) +
               "); install xdg-utils or open it by hand: " + address);
    return false;
  }
  // Reap it without blocking the game. The opener usually returns at once, but not always at
  // once enough for a single look (a WNOHANG poll right after the spawn nearly always finds it
  // still running, and it then stays a zombie until the game quits): a small thread waits for
  // exactly this child and ends with it.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  kLog.Info("opening " + address);
  return true;
}

}  // namespace platform
