// The one host command through which the editor reaches project folders:
// choosing, creating, duplicating and releasing folders, reading and writing
// project files, commits, the removal of superseded revisions, the script
// list and the two exports to disk.
#pragma once

#include <string>

#include "main/project_request.h"
#include "main/projects_state.h"
#include "shell/shell.h"

namespace tavrin::app {

// Runs on the main thread; dialogs are parented to `window`.
shell::Json project_operation(shell::Shell& shell, const std::string& window, projects::Projects& projects,
                              const Request& request);

}  // namespace tavrin::app
