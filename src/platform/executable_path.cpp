/*
 * Reads the /proc/self/exe link once during static initialisation and answers later calls from
 * that copy. If the read failed, both functions answer nullopt for the whole run.
 */
#include "platform/executable_path.h"

#include <limits.h>
#include <unistd.h>

namespace tavrin::platform {
namespace {

std::optional<std::string> read_self_exe() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::nullopt;
  // readlink writes no terminating zero, so the length decides where the path ends.
  return std::string(buffer, static_cast<std::size_t>(length));
}

// Recorded by a static initialiser, before the program's own code runs.
const std::optional<std::string> recorded_path = read_self_exe();

}  // namespace

std::optional<std::string> executable_path() { return recorded_path; }

std::optional<std::string> executable_folder() {
  if (!recorded_path) return std::nullopt;
  auto slash = recorded_path->rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  // "/opt/app/run" gives "/opt/app", while "/run" gives "/" rather than an empty string.
  return slash == 0 ? std::string("/") : recorded_path->substr(0, slash);
}

}  // namespace tavrin::platform
