// The browser has no processes to start: Emscripten's libc declares posix_spawnp but has none.
// The platform's LinkOpener (which starts xdg-open) then fails the way it does where the
// program is missing, with its log line; the page opens links through web::WebLinkOpener and
// never asks it.
#include <spawn.h>

#include <cerrno>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*,
                            const posix_spawnattr_t*, char* const[], char* const[]) {
  return ENOSYS;
}
