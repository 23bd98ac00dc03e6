// The program's shell on WebKitGTK 4.1 and GTK 3: one web context for all
// windows, the asset origin "tavrin://localhost", the "ipc" command bridge,
// host events and channels, native dialogs and the GTK event loop.
#pragma once

#include "config/app_context.h"
#include "shell/app_builder.h"

namespace tavrin::shell {

struct GtkShellOptions {
  // Lets WebKit's WebDriver drive the web view. Only the desktop tests' build
  // sets it; the program itself never does.
  bool automation_allowed = false;
};

// Builds the application from the registrations and the context, runs the
// event loop until the last window is gone and answers the exit code. Without
// a display it says so on standard error and answers 1.
int run_gtk_app(AppBuilder& builder, config::AppContext& context, const GtkShellOptions& options);

}  // namespace tavrin::shell
