// The application-wide window-event handler: the main window's close is held
// while an FFmpeg encode runs, and its destruction ends the export and closes
// the secondary windows.
#pragma once

#include "shell/shell.h"
#include "shell/state_registry.h"

namespace tavrin::app {

void on_main_window_event(shell::Shell& shell, shell::StateRegistry& states, shell::WindowEvent& event);

}  // namespace tavrin::app
