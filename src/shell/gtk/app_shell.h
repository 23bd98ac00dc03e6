// The Shell on WebKitGTK: windows, their events, host events and the event
// loop. Scheme handlers, dialogs and automation live in files of their own
// and reach the windows through this class. Main thread only, except
// `post_to_main`, `spawn_task`, `on_main_thread` and the dialogs.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/app_context.h"
#include "shell/app_builder.h"
#include "shell/body_pieces.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/shell.h"
#include "shell/task_pool.h"

namespace tavrin::shell::gtk {

// The last press of a mouse button on a web view, kept while the button is down.
struct ButtonPress {
  guint button = 0;
  gint x_root = 0;
  gint y_root = 0;
  guint32 time = 0;
};

// One window: a GtkWindow (owned by GTK as a toplevel) around one web view.
struct ShellWindow {
  std::uint64_t id = 0;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::vector<WindowEventHandler> handlers;
  std::map<std::string, std::set<std::uint64_t>> listeners;  // event -> the page's handler ids
  std::optional<ButtonPress> held_press;
  // Counts the pages the view has shown; an answer delivered in pieces goes
  // only to the page that asked.
  std::uint64_t navigation = 0;
};

class AppShell final : public Shell {
 public:
  AppShell(AppBuilder& builder, config::AppContext& context, const GtkShellOptions& options);
  AppShell(const AppShell&) = delete;
  AppShell& operator=(const AppShell&) = delete;

  // Creates the context's windows (none in automation mode) and runs the loop.
  int run();

  bool on_main_thread() const override;
  void post_to_main(std::function<void()> work) override;
  void post_delayed(std::chrono::milliseconds delay, std::function<void()> work) override;
  void spawn_task(std::function<void()> work) override;

  std::vector<std::string> window_labels() override;
  bool has_window(const std::string& label) override;
  void create_window(const WindowConfig& config) override;
  void focus_window(const std::string& label) override;
  void destroy_window(const std::string& label) override;
  void request_close(const std::string& label) override;
  void add_window_event_handler(const std::string& label, WindowEventHandler handler) override;
  std::string window_url(const std::string& label) override;
  // The open windows, for handlers that know a window by its view.
  const std::vector<std::unique_ptr<ShellWindow>>& windows() const { return windows_; }

  void emit_all(const std::string& event, const Json& payload) override;

  std::optional<std::string> pick_folder(const DialogOptions& options) override;
  std::optional<std::string> pick_file(const DialogOptions& options) override;
  std::optional<std::string> save_file(const DialogOptions& options) override;

  Json window_builtin(const std::string& label, const std::string& operation) override;
  Json automation_builtin(const std::string& label, const std::string& operation, const Json& args) override;
  Json clipboard_builtin(const std::string& operation, const Json& args) override;

  void listen(const std::string& label, const std::string& event, std::uint64_t handler) override;
  void unlisten(const std::string& label, const std::string& event, std::uint64_t handler) override;
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override;

  void exit(int code) override;

  // For the scheme handlers, the bridge and automation.
  AppBuilder& builder() { return builder_; }
  config::AppContext& context() { return context_; }
  WebKitWebContext* web_context() { return web_context_.get(); }
  ShellWindow* window_of_view(WebKitWebView* view);
  ShellWindow* window_by_id(std::uint64_t id);
  // Bodies arriving in pieces, per window.
  BodyPieces& body_pieces() { return body_pieces_; }
  // The secret the page bridge sends with every command; no other sender of
  // the page knows it.
  const std::string& bridge_token() const { return bridge_token_; }
  // Sends a channel message to the page of a window; any thread, in order.
  void send_to_channel(std::uint64_t window_id, std::uint64_t channel, const Json& message);
  // Pieces of large answers sent to pages, and answers abandoned because the
  // asking page had gone.
  struct PieceCounts {
    std::uint64_t sent = 0;
    std::uint64_t abandoned = 0;
  };
  PieceCounts& piece_counts() { return piece_counts_; }
  // The main window from the context; its web view is driven by WebDriver.
  WebKitWebView* create_automation_window();

 private:
  ShellWindow& create(const WindowConfig& config, bool controlled_by_automation);
  ShellWindow* find(const std::string& label);
  ShellWindow& require(const std::string& label);
  void dispatch(WindowEvent& event, const std::vector<WindowEventHandler>& handlers);
  void handle_close_request(std::uint64_t id);
  void handle_destroyed(std::uint64_t id);
  void deliver_event(ShellWindow& window, const std::string& event, const Json& payload);
  void connect_window_signals(ShellWindow& window);
  Json queue_dialog_answer(const Json& args);
  std::optional<std::string> run_file_dialog(GtkFileChooserAction action, const DialogOptions& options);

  friend struct WindowSignals;

  AppBuilder& builder_;
  config::AppContext& context_;
  GtkShellOptions options_;
  std::thread::id main_thread_;
  TaskPool pool_;
  GObjectPtr<WebKitWebContext> web_context_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  GObjectPtr<WebKitSettings> settings_;
  std::string bridge_token_;
  BodyPieces body_pieces_;
  PieceCounts piece_counts_;
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  std::uint64_t next_window_id_ = 1;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  // Automation build only: answers that the next file dialogs give instead
  // of asking (nullopt answers as a cancelled dialog).
  std::mutex dialog_answers_lock_;
  std::deque<std::optional<std::string>> dialog_answers_;
  // Delayed calls hold it weakly: one that comes due after the shell is gone does nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The asset origin's address of a page inside the assets ("index.html").
std::string asset_address(const std::string& page);

}  // namespace tavrin::shell::gtk
