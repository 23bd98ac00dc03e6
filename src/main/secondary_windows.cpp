/*
 * Opens, focuses and closes the secondary windows, with the window label as the only key: one per
 * script session and one fixed label for the documentation. Window work is passed to
 * shell.on_main. A script window's own close request is held back and announced to the other
 * windows, and the window is destroyed after a delay if it still exists.
 */
#include "main/secondary_windows.h"

#include <atomic>
#include <chrono>
#include <memory>

#include "main/caller_checks.h"

namespace tavrin::app {
namespace {

constexpr auto kScriptPanelCloseDelay = std::chrono::seconds(4);

// Kept for the lifetime of one script editor window.
struct ScriptPanelRecord {
  std::string label;
  std::string session;
  std::atomic<bool> close_requested{false};
};

void destroy_later(shell::Shell& shell, const std::string& label) {
  // The shell is captured by reference and must outlive the delay; the label is copied because the
  // caller's string may be gone by then.
  shell.post_delayed(kScriptPanelCloseDelay, [&shell, label] {
    if (shell.has_window(label)) shell.destroy_window(label);
  });
}

void on_script_panel_window_event(shell::Shell& shell, const std::shared_ptr<ScriptPanelRecord>& record,
                                  shell::WindowEvent& event) {
  switch (event.kind()) {
    case shell::WindowEventKind::CloseRequested: {
      event.prevent_close();
      // Repeated close requests are still prevented, but only the first one emits the event and
      // starts the timer.
      if (record->close_requested.exchange(true)) return;
      try {
        shell.emit_all("script-panel-close-requested", record->session);
      } catch (const shell::CommandFailure&) {
        // If the request cannot be announced, nobody can respond to it, so the window goes at once
        // instead of after the delay.
        shell.destroy_window(record->label);
        return;
      }
      destroy_later(shell, record->label);
      return;
    }
    case shell::WindowEventKind::Destroyed:
      try {
        shell.emit_all("script-panel-closed", record->session);
      } catch (const shell::CommandFailure&) {
      }
      return;
    case shell::WindowEventKind::Other:
      return;
  }
}

}  // namespace

shell::WindowConfig script_panel_window_config(const std::string& session) {
  shell::WindowConfig config;
  config.label = std::string(kScriptPanelPrefix) + session;
  config.page = "index.html#script-panel=" + session;
  // The escapes are the UTF-8 bytes of a middle dot. Keep the space after them, since a hex escape
  // also takes in any hex digits that follow.
  config.title = "Script Editor \xC2\xB7 Tavrin Animator";
  config.width = 820;
  config.height = 620;
  config.min_width = 340;
  config.min_height = 220;
  return config;
}

shell::WindowConfig documentation_window_config() {
  shell::WindowConfig config;
  config.label = "documentation";
  config.page = "docs/index.html";
  config.title = "Documentation \xC2\xB7 Tavrin Animator";
  config.width = 1000;
  config.height = 760;
  config.min_width = 380;
  config.min_height = 300;
  return config;
}

void script_panel_window(shell::Shell& shell, const shell::CommandCall& call, const std::string& session,
                         const std::string& action) {
  // The session is checked before it becomes part of a window label and a page address.
  if (call.window_label != "main" || !is_script_session(session)) {
    throw shell::CommandFailure("Invalid script panel session");
  }
  if (!check_local_app_origin(call)) throw shell::CommandFailure("Script windows belong to the local editor");
  const std::string label = std::string(kScriptPanelPrefix) + session;
  // The lambda refers to local variables, so it has to finish before this function returns.
  shell.on_main([&] {
    if (!shell.has_window(label)) {
      if (action == "open") {
        shell.create_window(script_panel_window_config(session));
        // The handler shares ownership of the record, which therefore outlives this call.
        auto record = std::make_shared<ScriptPanelRecord>();
        record->label = label;
        record->session = session;
        shell.add_window_event_handler(
            label, [&shell, record](shell::WindowEvent& event) { on_script_panel_window_event(shell, record, event); });
        return;
      }
      // Closing a window that is already gone succeeds quietly, while focus and any other action
      // fail here.
      if (action == "close") return;
      throw shell::CommandFailure("Script panel is closed");
    }
    if (action == "open" || action == "focus") {
      shell.focus_window(label);
    } else if (action == "close") {
      shell.destroy_window(label);
    } else {
      throw shell::CommandFailure("Unknown script panel action");
    }
  });
}

void documentation_window(shell::Shell& shell) {
  shell.on_main([&] {
    if (shell.has_window("documentation")) {
      shell.focus_window("documentation");
    } else {
      shell.create_window(documentation_window_config());
    }
  });
}

}  // namespace tavrin::app
