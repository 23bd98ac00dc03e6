/*
 * Spawns a program with its path as its one argument and this process's environment, in a new
 * session that signals from this process's terminal do not reach.
 */
#include "platform/detached_start.h"

#include <spawn.h>
#include <sys/types.h>

#include "platform/files.h"

extern char** environ;

namespace tavrin::platform {

void start_detached(const std::string& program) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t child = 0;
  // posix_spawn returns the error code instead of setting errno.
  int error = ::posix_spawn(&child, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) throw OsError(error);
}

}  // namespace tavrin::platform
