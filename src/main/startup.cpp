/*
 * Assembles the application and hands it to the shell. run_program sees to the plug-ins folder,
 * fills a builder with states and handlers, has the context built on a thread of its own and
 * passes both to the run function, whose result it returns. Builder and context are locals there,
 * so they live until that function returns.
 */
#include "main/startup.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "desktop_plugins/plugins_folder.h"
#include "desktop_themes/desktop_theme_state.h"
#include "desktop_themes/theme_protocol.h"
#include "desktop_update/desktop_updates_state.h"
#include "main/dispatcher.h"
#include "main/projects_state.h"
#include "main/window_events.h"
#include "native_ffmpeg/ffmpeg_state.h"
#include "platform/named_thread.h"

namespace tavrin::app {

void configure_app(shell::AppBuilder& builder) {
  builder.plugin("updater");
  builder.manage(std::make_shared<themes::DesktopTheme>(), "DesktopTheme");
  builder.register_uri_scheme(config::kThemeScheme, [](shell::Shell& shell, shell::StateRegistry& states,
                                                       const shell::SchemeRequest& request) {
    return themes::theme_protocol_handler(shell, states, request);
  });
  auto update_state = std::make_shared<updates::DesktopUpdates>();
  // Set before the pointer moves into the builder, after which update_state is empty.
  update_state->settings = updates::initial_update_settings();
  builder.manage(std::move(update_state), "DesktopUpdates");
  builder.on_window_event(on_main_window_event);
  builder.manage(std::make_shared<projects::Projects>(), "Projects");
  builder.manage(std::make_shared<ffmpeg::FFmpegState>(), "FFmpeg");
  builder.manage(std::make_shared<MainWindowCloseGuard>(), "MainWindowCloseGuard");
  builder.invoke_handler(dispatch_command);
  builder.caller_check(check_command_caller);
}

config::AppContext build_context_on_thread(const shell::AssetTable& assets, const ContextBuilder& builder) {
  std::optional<config::AppContext> context;
  platform::NamedThread thread("tavrin-context", 8 * 1024 * 1024, [&] {
    // Nothing may escape the thread function; a failure shows after the join as an empty context.
    try {
      context = builder(assets);
    } catch (...) {
    }
  });
  // The lambda fills a local by reference, so the join must come before that local is read or
  // destroyed.
  thread.join();
  if (!context) {
    std::fputs("The generated application context failed during its creation.\n", stderr);
    // _Exit runs no destructors or exit handlers and need not flush streams, so the line is
    // flushed first.
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*context);
}

int run_program(const shell::AssetTable& assets, const RunShell& run_shell) {
  plugins::ensure_plugins_folder();
  shell::AppBuilder builder;
  configure_app(builder);
  config::AppContext context = build_context_on_thread(assets);
  return run_shell(builder, context);
}

}  // namespace tavrin::app
