/*
 * Wraps the C library's environment calls and the SIGPIPE setting.
 */
#include "platform/environment.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/files.h"

namespace tavrin::platform {

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  // Copied, since a later setenv may invalidate the pointer; a variable set to nothing gives an
  // empty string, not nullopt.
  return std::string(value);
}

void set_environment_value(const char* name, const std::string& value) {
  if (::setenv(name, value.c_str(), 1) != 0) throw OsError(errno);
}

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace tavrin::platform
