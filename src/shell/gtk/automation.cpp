/*
 * Connects WebDriver sessions to the shell and answers the commands reserved for automation.
 * `enable_automation` hooks the web context; each session that starts is then given the
 * application's name and a callback that creates the main window on request.
 */
#include "shell/gtk/automation.h"

#include "shell/gtk/app_shell.h"
#include "shell/gtk/automation_stylus.h"

namespace tavrin::shell::gtk {
namespace {

constexpr const char* kApplicationName = "tavrin-animator";

WebKitWebView* create_view_for_session(WebKitAutomationSession*, gpointer data) {
  return static_cast<AppShell*>(data)->create_automation_window();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kApplicationName);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_view_for_session), data);
}

}  // namespace

// With automation off, or for an operation not listed here, the base class answers.
Json AppShell::automation_builtin(const std::string& label, const std::string& operation, const Json& args) {
  if (options_.automation_allowed) {
    if (operation == "queue_dialog") return queue_dialog_answer(args);
    // The desktop tests send malformed bodies of their own with it.
    if (operation == "bridge_token") return bridge_token_;
    if (operation == "answer_pieces") {
      // The counts are read on the main thread, where deliveries run, because they have no lock.
      return on_main([&] { return Json{{"sent", piece_counts_.sent}, {"abandoned", piece_counts_.abandoned}}; });
    }
    if (operation == "stylus") {
      return on_main([&] {
        // The label is resolved inside the lambda, since the window list belongs to the main
        // thread too.
        play_stylus(*this, require(label).id, args);
        return Json(nullptr);
      });
    }
  }
  return Shell::automation_builtin(label, operation, args);
}

void enable_automation(AppShell& shell) {
  g_signal_connect(shell.web_context(), "automation-started", G_CALLBACK(on_automation_started), &shell);
}

}  // namespace tavrin::shell::gtk
