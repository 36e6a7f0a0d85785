#include "LazyLoader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace lazy_link {

namespace {
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
}  // namespace

void* Resolve(const Table& table, size_t index) {
  // Two threads may call into the same library for the first time at once (the network worker
  // and the main thread); both find the same target, and the lock keeps dlerror's text whole.
  std::lock_guard lock(Lock());
  const char* library = table.libraries[table.libraryOf[index]];
  // dlopen counts references: a library opened before hands back the same handle.
  void* handle = dlopen(library, RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "beatsweep: cannot load %s (%s); install that library to use this part\n",
                 library, dlerror());
    std::fflush(stderr);
    std::_Exit(127);
  }
  void* target = dlsym(handle, table.names[index]);
  if (!target) {
    std::fprintf(stderr, "beatsweep: %s has no %s; install the version the game was built with\n",
                 library, table.names[index]);
    std::fflush(stderr);
    std::_Exit(127);
  }
  __atomic_store_n(&table.slots[index], target, __ATOMIC_RELEASE);
  return target;
}

}  // namespace lazy_link
