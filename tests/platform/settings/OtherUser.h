#pragma once

#include <functional>
#include <string>

namespace settings_test {

// Runs `body` in a child process that is not allowed what the test's files forbid: as root
// (CI runs as root, and root may read and write anything) the child first becomes the user
// "nobody" (uid and gid 65534); as anyone else it stays who it is and the files' modes do the
// forbidding. `body` returns "" when all its checks passed, else what failed; so does this.
std::string AsOtherUser(const std::function<std::string()>& body);

// Whether the tests run as root, so that a file meant to be unreadable must belong to root
// (mode 0600) rather than have mode 000.
bool RunningAsRoot();

}  // namespace settings_test
