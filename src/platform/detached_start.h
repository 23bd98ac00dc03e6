// Starts a program in a session of its own that outlives this process.
#pragma once

#include <string>

namespace tavrin::platform {

// Throws OsError when the program cannot be started.
void start_detached(const std::string& program);

}  // namespace tavrin::platform
