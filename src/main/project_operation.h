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

// False for the operations that open no dialog and may walk many folders
// ("listScripts"): they run on a worker thread.
bool needs_main_thread(const Request& request);

// Dialogs are parented to `window`; operations that open one run on the main thread.
shell::Json project_operation(shell::Shell& shell, const std::string& window, projects::Projects& projects,
                              const Request& request);

}  // namespace tavrin::app
