// A shell without a display for tests: windows are records, events are
// recorded, dialogs are answered from a queue, the "main thread" is the
// thread that pumps the queue of main-thread work, and delayed calls wait on
// a virtual clock that only the test moves.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "config/app_context.h"
#include "shell/app_builder.h"
#include "shell/shell.h"
#include "shell/task_pool.h"

namespace tavrin::shell {

struct RecordedEvent {
  std::string name;
  std::string to;  // a window label, or "*" for every window
  Json payload;
};

class HeadlessShell : public Shell {
 public:
  // Creates the windows of the context, like the real shell at start-up.
  HeadlessShell(AppBuilder& builder, const config::AppContext& context);
  ~HeadlessShell() override;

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
  void emit_all(const std::string& event, const Json& payload) override;
  Json window_builtin(const std::string& label, const std::string& operation) override;
  // A clipboard of this process alone: a write replaces what the last one offered.
  Json clipboard_builtin(const std::string& operation, const Json& args) override;
  void listen(const std::string& label, const std::string& event, std::uint64_t handler) override;
  void unlisten(const std::string& label, const std::string& event, std::uint64_t handler) override;
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override;
  std::optional<std::string> pick_folder(const DialogOptions& options) override;
  std::optional<std::string> pick_file(const DialogOptions& options) override;
  std::optional<std::string> save_file(const DialogOptions& options) override;
  void exit(int code) override;

  // Test controls.
  void queue_dialog_answer(std::optional<std::string> answer);
  void drop_dialog_answers();  // the answers no dialog has taken yet
  std::vector<RecordedEvent> take_events();
  std::vector<DialogOptions> take_dialogs();
  void set_window_url(const std::string& label, const std::string& url);  // creates a bare record if missing
  void set_emit_failure(bool fail) { emit_fails_ = fail; }
  std::optional<WindowConfig> window_config(const std::string& label);
  int focus_count(const std::string& label);
  std::optional<int> exit_code() const { return exit_code_; }

  // Sends a command from a window's page, as the bridge would.
  void call(CommandCall call, const std::shared_ptr<Responder>& responder);
  // Runs main-thread work until `done` holds or the time is up; answers `done`.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit);
  void pump_for(std::chrono::milliseconds duration);
  // Moves the virtual clock forward, running main-thread work and each delayed
  // call when its time comes, in time order.
  void advance_clock(std::chrono::milliseconds duration);

  const config::AppContext& context() const { return context_; }

 private:
  struct WindowRecord {
    WindowConfig config;
    std::string url;
    std::vector<WindowEventHandler> handlers;
    std::set<std::pair<std::string, std::uint64_t>> listeners;
    bool maximized = false;
    bool minimized = false;
    int focus_count = 0;
  };
  void deliver(const std::string& label, WindowEvent& event, const std::vector<WindowEventHandler>& handlers);
  void run_pending_main_work();
  WindowRecord& window(const std::string& label);

  AppBuilder& builder_;
  const config::AppContext& context_;
  std::thread::id main_thread_;
  std::mutex queue_mutex_;
  std::condition_variable queue_wake_;
  std::deque<std::function<void()>> queue_;
  std::chrono::milliseconds clock_{0};  // guarded by queue_mutex_, like the delayed calls
  std::uint64_t next_delayed_ = 0;
  std::map<std::pair<std::chrono::milliseconds, std::uint64_t>, std::function<void()>> delayed_;
  std::map<std::string, WindowRecord> windows_;  // touched on the main thread only
  std::mutex record_mutex_;
  std::vector<RecordedEvent> events_;
  std::deque<std::optional<std::string>> dialog_answers_;
  std::vector<DialogOptions> dialogs_;
  bool emit_fails_ = false;
  Json clipboard_ = Json{{"types", Json::array()}};  // guarded by record_mutex_
  std::optional<int> exit_code_;
  TaskPool pool_;
};

}  // namespace tavrin::shell
