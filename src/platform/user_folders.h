// The per-user folders of the XDG base-directory rules: application data
// (themes, plug-ins) and caches (staged downloads).
#pragma once

#include <string>

namespace tavrin::platform {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share;
// throws OsError (ENOENT) when neither can be had.
std::string user_data_folder();
// $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache.
std::string user_cache_folder();
// $HOME, or the password database's home folder; throws OsError.
std::string user_home_folder();

}  // namespace tavrin::platform
