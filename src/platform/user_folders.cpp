/*
 * Takes each per-user folder from an environment variable when that holds an absolute path, and
 * otherwise falls back: data and cache folders to a fixed place below the home folder, the home
 * folder to the password database.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/environment.h"
#include "platform/files.h"

namespace tavrin::platform {
namespace {

std::string from_variable_or_home(const char* variable, const char* below_home) {
  auto value = environment_value(variable);
  // An empty or relative value counts as unset: XDG_DATA_HOME=data still gives .local/share below
  // the home folder.
  if (value && !value->empty() && value->front() == '/') return *value;
  return user_home_folder() + "/" + below_home;
}

}  // namespace

std::string user_home_folder() {
  auto home = environment_value("HOME");
  if (home && !home->empty() && home->front() == '/') return *home;
  struct passwd* entry = ::getpwuid(::getuid());
  if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') throw OsError(ENOENT);
  return entry->pw_dir;
}

std::string user_data_folder() { return from_variable_or_home("XDG_DATA_HOME", ".local/share"); }

std::string user_cache_folder() { return from_variable_or_home("XDG_CACHE_HOME", ".cache"); }

}  // namespace tavrin::platform
