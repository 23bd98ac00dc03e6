// The application-wide window-event handler: the main window's close is held
// while its page holds unsaved work (the page is asked instead) and while an
// FFmpeg encode runs, and its destruction ends the export and closes the
// secondary windows.
#pragma once

#include "shell/shell.h"
#include "shell/state_registry.h"

#include <atomic>

namespace tavrin::app {

// Set by the main window's page while any of its documents has unsaved
// changes. A close request of the main window is then held and the page
// receives "main-window-close-requested"; the page asks the user and, once
// every document is saved or discarded, clears the flag and closes again.
struct MainWindowCloseGuard {
  std::atomic<bool> unsaved{false};
};

inline constexpr const char* kMainCloseRequestedEvent = "main-window-close-requested";

void on_main_window_event(shell::Shell& shell, shell::StateRegistry& states, shell::WindowEvent& event);

}  // namespace tavrin::app
