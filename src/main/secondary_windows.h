// The floating script editor windows and the documentation window.
#pragma once

#include <string>

#include "shell/shell.h"

namespace tavrin::app {

// Opens, focuses or closes the script editor window of a session.
void script_panel_window(shell::Shell& shell, const shell::CommandCall& call, const std::string& session,
                         const std::string& action);
// Opens the documentation window, or focuses it when it is open; the
// dispatcher has checked the caller.
void documentation_window(shell::Shell& shell);

shell::WindowConfig script_panel_window_config(const std::string& session);
shell::WindowConfig documentation_window_config();

}  // namespace tavrin::app
