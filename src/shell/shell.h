// The application shell: windows around web views, the command bridge, host
// events, custom URI schemes, dialogs and the event loop. Two implementations
// exist: the WebKitGTK one that the program runs on, and a headless one for
// tests. Only files under src/shell/ know which one is in use.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <string_view>
#include <type_traits>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrin::shell {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using Headers = std::vector<std::pair<std::string, std::string>>;

// A failure that crosses the bridge as one message, shown to the user as it is.
class CommandFailure : public std::runtime_error {
 public:
  explicit CommandFailure(const std::string& message) : std::runtime_error(message) {}
};

// Ends the running command with `message` as its answer.
[[noreturn]] inline void fail(const std::string& message) { throw CommandFailure(message); }

// One window the shell creates: everything not named here is the shell's default.
struct WindowConfig {
  std::string label;
  std::string page;  // address inside the application's assets, e.g. "index.html"
  std::string title;
  int width = 800;   // inner size in logical pixels
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool decorations = true;
  bool file_drop_enabled = true;  // the web view's own handling of dropped files
};

enum class WindowEventKind { CloseRequested, Destroyed, Other };

// A window event as handlers see it; a close request can be prevented.
class WindowEvent {
 public:
  WindowEvent(std::string label, WindowEventKind kind) : label_(std::move(label)), kind_(kind) {}
  const std::string& label() const { return label_; }
  WindowEventKind kind() const { return kind_; }
  void prevent_close() { prevented_ = true; }
  bool close_prevented() const { return prevented_; }

 private:
  std::string label_;
  WindowEventKind kind_;
  bool prevented_ = false;
};

// A progress channel created by the page; messages arrive there in order.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual void send(const Json& message) = 0;
};

// A command call as the page sent it.
struct CommandCall {
  std::string name;
  std::string window_label;
  std::optional<std::string> page_url;  // the calling window's current page; empty when unreadable
  std::string page_url_error;           // why the page address could not be read
  bool raw = false;                     // true: `body` holds the payload; false: `args`
  Json args = Json::object();
  Bytes body;
  Headers headers;
  // Channels named in `args` ({"__tavrinChannel": id}) resolve through this.
  std::function<std::shared_ptr<Channel>(std::uint64_t id)> channel;

  std::optional<std::string> header(std::string_view name) const;
};

// What a command answers: JSON, raw bytes, or one message. Answered exactly once.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(const Json& value) = 0;
  virtual void resolve_raw(Bytes bytes) = 0;
  virtual void reject(const std::string& message) = 0;
};

struct DialogOptions {
  std::string title;
  std::string window_label;  // parent window
  std::optional<std::string> default_path;  // folder pickers without one start in Documents, else home
  std::optional<std::string> accept_label;  // the accept button's text with its mnemonic, e.g. "_Select"
  std::optional<std::string> default_name;
  std::vector<std::pair<std::string, std::string>> filters;  // name, pattern ("*.json")
  bool confirm_overwrite = true;  // a save dialog asks before an existing file is chosen
};

// The answer of a custom URI scheme (the asset origin, the theme scheme).
struct SchemeResponse {
  int status = 200;
  std::string content_type;
  Headers headers;
  Bytes body;
};

struct SchemeRequest {
  std::string window_label;  // the web view that asked
  std::string uri;
  std::string path;          // decoded path without the leading "/"
  std::string method;
  Headers headers;
};

using WindowEventHandler = std::function<void(WindowEvent&)>;
using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;

// Operations on the running shell. Window operations must run on the main
// thread; `on_main` hands work to it from any thread.
class Shell {
 public:
  virtual ~Shell() = default;

  virtual bool on_main_thread() const = 0;
  virtual void post_to_main(std::function<void()> work) = 0;
  // Runs work on the main thread once `delay` has passed on the shell's clock,
  // from any thread; work still waiting when the shell ends never runs.
  virtual void post_delayed(std::chrono::milliseconds delay, std::function<void()> work) = 0;
  // Runs work on the pool; tasks may block (files, dialogs, child processes).
  virtual void spawn_task(std::function<void()> work) = 0;

  // Windows (main thread).
  virtual std::vector<std::string> window_labels() = 0;
  virtual bool has_window(const std::string& label) = 0;
  virtual void create_window(const WindowConfig& config) = 0;  // throws CommandFailure with the shell's error
  virtual void focus_window(const std::string& label) = 0;     // throws CommandFailure
  virtual void destroy_window(const std::string& label) = 0;   // no close request
  virtual void request_close(const std::string& label) = 0;    // runs the close handling; throws CommandFailure
  virtual void add_window_event_handler(const std::string& label, WindowEventHandler handler) = 0;
  // The window's current page address; throws CommandFailure when it cannot be read.
  virtual std::string window_url(const std::string& label) = 0;

  // Sends an event with a JSON payload to every window; throws CommandFailure.
  virtual void emit_all(const std::string& event, const Json& payload) = 0;

  // Native dialogs, called from tasks; nullopt when the user cancels.
  virtual std::optional<std::string> pick_folder(const DialogOptions& options) = 0;
  virtual std::optional<std::string> pick_file(const DialogOptions& options) = 0;
  virtual std::optional<std::string> save_file(const DialogOptions& options) = 0;

  // The shell's own window operations behind the built-in window commands
  // ("minimize", "toggle_maximize", "start_dragging", "is_maximized", …);
  // throws CommandFailure for an operation this shell does not offer.
  virtual Json window_builtin(const std::string& label, const std::string& operation) = 0;

  // The desktop tests' own built-in commands ("plugin:automation|…"); only
  // the automation build's shell offers them, every other shell refuses.
  virtual Json automation_builtin(const std::string& label, const std::string& operation, const Json& args) {
    (void)label;
    (void)args;
    throw CommandFailure("Command plugin:automation|" + operation + " is not supported by this shell.");
  }

  // The system clipboard behind "plugin:clipboard|read" and "…|write"; a
  // shell without a clipboard refuses.
  virtual Json clipboard_builtin(const std::string& operation, const Json& args) {
    (void)args;
    throw CommandFailure("Command plugin:clipboard|" + operation + " is not supported by this shell.");
  }

  // Host-event listeners registered by a window's page.
  virtual void listen(const std::string& label, const std::string& event, std::uint64_t handler) = 0;
  virtual void unlisten(const std::string& label, const std::string& event, std::uint64_t handler) = 0;
  // Sends an event to the listeners of one window; throws CommandFailure.
  virtual void emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;

  // Ends the event loop with the given exit code.
  virtual void exit(int code) = 0;

  // Runs work on the main thread and waits for its result.
  template <typename F>
  auto on_main(F work) -> decltype(work());
};

template <typename F>
auto Shell::on_main(F work) -> decltype(work()) {
  using R = decltype(work());
  if (on_main_thread()) return work();
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  post_to_main([promise, work = std::move(work)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        work();
        promise->set_value();
      } else {
        promise->set_value(work());
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return future.get();
}

}  // namespace tavrin::shell
