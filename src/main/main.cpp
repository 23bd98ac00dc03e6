// The program: start-up, then the WebKitGTK shell's event loop for the rest
// of the process's life.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "desktop_update/desktop_updates_state.h"
#include "main/startup.h"
#include "platform/environment.h"
#include "shell/gtk/gtk_shell.h"

#ifndef TAVRIN_AUTOMATION
#define TAVRIN_AUTOMATION 0
#endif

int main() {
  try {
#if TAVRIN_AUTOMATION
    // The desktop tests point the update check at their own local feed.
    if (auto feed = tavrin::platform::environment_value("TAVRIN_TEST_UPDATE_FEED")) {
      tavrin::updates::use_test_feed_settings(*feed);
    }
#endif
    int code = tavrin::app::run_program(
        tavrin::shell::embedded_assets(), [](tavrin::shell::AppBuilder& builder, tavrin::config::AppContext& context) {
          tavrin::shell::GtkShellOptions options;
          options.automation_allowed = TAVRIN_AUTOMATION != 0;
          return tavrin::shell::run_gtk_app(builder, context, options);
        });
    std::exit(code);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Unable to start Tavrin Animator: %s\n", error.what());
    return 1;
  }
}
