/*
 * Runs a check in a forked child and carries its failure text back through a pipe, with the exit
 * status covering a child that dies or fails silently.
 */
#include "OtherUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace settings_test {

bool RunningAsRoot() {
  return ::geteuid() == 0;
}

std::string AsOtherUser(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    std::string result;
    // Groups go first: after setuid the process no longer has the right to change them.
    if (RunningAsRoot() &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      result = "could not become the user nobody";
    } else {
      result = body();
    }
    if (!result.empty()) (void)!::write(fds[1], result.data(), result.size());
    ::close(fds[1]);
    ::_exit(result.empty() ? 0 : 1);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  // Read to end of file before waitpid, or a child filling the pipe would block forever.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "the child died (signal " + std::to_string(WTERMSIG(status)) + ")";
  if (WEXITSTATUS(status) != 0 && out.empty()) return "the child failed";
  return out;
}

}  // namespace settings_test
