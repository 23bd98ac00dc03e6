/*
 * Keeps a list of window records, each pairing a GTK window with its web view, and turns GTK and
 * WebKit signals into events for the host's handlers and calls into the pages. A record enters the
 * list in `create` and leaves it in `handle_destroyed`, which the "destroy" signal triggers; when
 * the last one has left, the main loop ends. Signals and queued messages carry a window's id and
 * look it up again when they run, so a window that has gone meanwhile is skipped. The list has no
 * lock, so other threads must have their work run on the main thread.
 */
#include "shell/gtk/app_shell.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "shell/gtk/automation.h"
#include "shell/gtk/command_bridge.h"
#include "shell/gtk/content_schemes.h"
#include "shell/gtk/downloads.h"
#include "shell/gtk/dropped_files.h"
#include "shell/gtk/file_drops.h"
#include "shell/gtk/page_calls.h"
#include "shell/gtk/option_menus.h"
#include "shell/gtk/pen_events.h"
#include "shell/gtk/web_environment.h"
#include "shell/window_fit.h"

namespace tavrin::shell::gtk {
namespace {

// G_SOURCE_REMOVE makes the source run once. GLib then passes the same pointer to `free_posted`,
// so the function must not be deleted here.
gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

// Signal handlers know their window by id: a label can be reused by a new
// window while the old one is still going away.
struct WindowSignals {
  AppShell* shell;
  std::uint64_t id;

  // Each connection gets an allocation of its own, which GLib frees through the closure's destroy
  // notify when the handler is disconnected, at the latest when the instance goes away. Sharing
  // one allocation between signals would free it more than once.
  static void connect(AppShell& shell, gpointer instance, const char* signal, GCallback callback, std::uint64_t id) {
    g_signal_connect_data(instance, signal, callback, new WindowSignals{&shell, id},
                          [](gpointer data, GClosure*) { delete static_cast<WindowSignals*>(data); },
                          GConnectFlags(0));
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<WindowSignals*>(data);
    self->shell->handle_close_request(self->id);
    return TRUE;  // the shell destroys the window itself unless a handler held it
  }
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<WindowSignals*>(data);
    self->shell->handle_destroyed(self->id);
  }
  // window.close() of the page, or WebDriver closing the browsing context.
  static void on_view_close(WebKitWebView*, gpointer data) {
    auto* self = static_cast<WindowSignals*>(data);
    self->shell->handle_close_request(self->id);
  }
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<WindowSignals*>(data);
    // A double click also sends GDK_2BUTTON_PRESS after its ordinary presses; only the ordinary
    // ones are recorded. Root coordinates lose their fraction, so 10.9 is kept as 10.
    if (ShellWindow* window = self->shell->window_by_id(self->id); window && event->type == GDK_BUTTON_PRESS) {
      window->held_press = ButtonPress{event->button, static_cast<gint>(event->x_root),
                                       static_cast<gint>(event->y_root), event->time};
    }
    return FALSE;  // the page still gets the press
  }
  static gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
    auto* self = static_cast<WindowSignals*>(data);
    if (ShellWindow* window = self->shell->window_by_id(self->id)) window->held_press.reset();
    return FALSE;
  }
  // A new page has no listeners, no unfinished command bodies and no
  // answers still on their way.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WindowSignals*>(data);
    // Until the commit the old page is still the one shown and keeps its listeners, so the earlier
    // load stages must not clear anything.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    if (ShellWindow* window = self->shell->window_by_id(self->id)) {
      window->listeners.clear();
      // The first page gets number 1. An answer asked for by page 3 no longer matches once the
      // next commit makes this 4.
      window->navigation += 1;
      self->shell->body_pieces_.clear_window(window->id);
    }
  }
};

namespace {

// Pages never open windows of their own; windows come from the host.
GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A dropped file or a link never takes a window to the local file system.
gboolean refuse_file_navigation(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer) {
  // The other decision type, for responses, is not a navigation decision, so this test has to come
  // before the cast below. FALSE leaves the decision to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitURIRequest* request = webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(navigation));
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri && g_str_has_prefix(uri, "file:")) {
    // The decision is made here, and TRUE tells WebKit not to apply its default as well.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void report_web_process_end(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  const char* uri = webkit_web_view_get_uri(view);
  g_printerr("The web page %s stopped unexpectedly.\n", uri ? uri : "");
}

// The work area of the monitor a new window opens on: the primary one, else
// the first. X reads it from the window manager's _NET_WORKAREA and falls back
// to the whole monitor where no manager sets it (a bare Xvfb).
std::optional<WorkArea> primary_work_area() {
  // An X display may have no primary monitor, hence the fallback to monitor 0. Without a display
  // or monitor the result is empty. Only the size is passed on, in GDK's application pixels; the
  // area's position is dropped.
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return WorkArea{area.width, area.height};
}

}  // namespace

// Leading slashes are stripped so that exactly one follows the origin: "index.html", "/index.html"
// and "//index.html" give the same address. An empty page gives the origin with its slash.
std::string asset_address(const std::string& page) {
  std::string address = std::string(config::kAssetOrigin) + "/";
  std::string_view rest = page;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return address + std::string(rest);
}

// The thread that constructs the shell counts as the main thread from then on. The environment is
// moved into the members before the register functions run, because they are handed the whole
// shell and reach the web context through it. Windows created later share this context, content
// manager and settings.
AppShell::AppShell(AppBuilder& builder, config::AppContext& context, const GtkShellOptions& options)
    : builder_(builder), context_(context), options_(options), main_thread_(std::this_thread::get_id()) {
  WebEnvironment environment = make_web_environment(options_.automation_allowed);
  web_context_ = std::move(environment.context);
  content_manager_ = std::move(environment.content_manager);
  settings_ = std::move(environment.settings);
  bridge_token_ = std::move(environment.bridge_token);
  register_content_schemes(*this);
  register_command_bridge(*this);
  register_downloads(*this);
  if (options_.automation_allowed) {
    // The desktop tests answer file dialogs and look into the command
    // bridge through these commands; the normal build's table never grants them.
    auto grants = context_.permissions.grants();
    for (const char* command : {"plugin:automation|queue_dialog", "plugin:automation|bridge_token",
                                "plugin:automation|answer_pieces", "plugin:automation|stylus"}) {
      grants[command] = {"main"};
    }
    // The table is replaced as a whole by one built from the changed copy. The assignment above
    // overwrites an entry that a command already had and does not add to it.
    context_.permissions = PermissionTable(std::move(grants));
  }
}

// Blocks until the loop is told to quit, then returns the code last given to `exit`, or 0. In
// automation mode it starts without windows; the main one appears when a WebDriver session asks
// for it. `loop_` is set only while the loop exists, which is why the places that quit it test it
// first.
int AppShell::run() {
  if (options_.automation_allowed) {
    enable_automation(*this);
  } else {
    for (const auto& config : context_.windows) create(config, false);
  }
  loop_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop_);
  g_main_loop_unref(loop_);
  loop_ = nullptr;
  return exit_code_;
}

bool AppShell::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

// The function moves to the heap and belongs to the GLib source. Idle sources normally run at a
// lower priority, after redrawing; G_PRIORITY_DEFAULT puts posted work level with the timers of
// `post_delayed`.
void AppShell::post_to_main(std::function<void()> work) {
  // Always queued, also from the main thread, so callers never re-enter
  // themselves; equal priorities keep the order of posting.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)), free_posted);
}

void AppShell::post_delayed(std::chrono::milliseconds delay, std::function<void()> work) {
  auto guarded = [alive = std::weak_ptr<int>(alive_), work = std::move(work)] {
    if (alive.lock()) work();
  };
  // GLib takes the delay as an unsigned int. A negative delay becomes 0, and one above G_MAXUINT
  // is capped; without that, 4294967296 ms would wrap to 0 and fire at once.
  const auto milliseconds = static_cast<guint>(std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, G_MAXUINT));
  g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, run_posted, new std::function<void()>(std::move(guarded)), free_posted);
}

void AppShell::spawn_task(std::function<void()> work) { pool_.spawn(std::move(work)); }

// At most one window matches, since `create` refuses a label that is in use. The pointer survives
// growth of the list, because the records live behind unique pointers, but not the window's
// destruction.
ShellWindow* AppShell::find(const std::string& label) {
  for (auto& window : windows_) {
    if (window->label == label) return window.get();
  }
  return nullptr;
}

ShellWindow& AppShell::require(const std::string& label) {
  if (ShellWindow* window = find(label)) return *window;
  throw CommandFailure("There is no window \"" + label + "\".");
}

// Ids come from a counter that only goes up, so an old id finds nothing, even when a new window
// has taken over the label.
ShellWindow* AppShell::window_by_id(std::uint64_t id) {
  for (auto& window : windows_) {
    if (window->id == id) return window.get();
  }
  return nullptr;
}

ShellWindow* AppShell::window_of_view(WebKitWebView* view) {
  if (!view) return nullptr;
  for (auto& window : windows_) {
    if (window->view == view) return window.get();
  }
  return nullptr;
}

std::vector<std::string> AppShell::window_labels() {
  std::vector<std::string> labels;
  for (const auto& window : windows_) labels.push_back(window->label);
  return labels;
}

bool AppShell::has_window(const std::string& label) { return find(label) != nullptr; }

void AppShell::create_window(const WindowConfig& config) { create(config, false); }

// A label in use is refused before any widget exists, so a failure here leaves nothing to undo.
// The returned reference is good until the window is destroyed.
ShellWindow& AppShell::create(const WindowConfig& config, bool controlled_by_automation) {
  if (find(config.label)) throw CommandFailure("A window labelled \"" + config.label + "\" already exists.");
  auto record = std::make_unique<ShellWindow>();
  record->id = next_window_id_++;
  record->label = config.label;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  record->window = GTK_WINDOW(window);
  gtk_window_set_title(record->window, config.title.c_str());
  const FittedSize size = fit_to_work_area(config, primary_work_area());
  gtk_window_set_default_size(record->window, size.width, size.height);
  if (size.min_width > 0 || size.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = size.min_width;
    geometry.min_height = size.min_height;
    gtk_window_set_geometry_hints(record->window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(record->window, config.decorations ? TRUE : FALSE);

  // The web context, the content manager and the automation flag can be given only at
  // construction, so the view is built with g_object_new and its properties instead of being
  // adjusted afterwards.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                            "user-content-manager", content_manager_.get(), "settings",
                                            settings_.get(), "is-controlled-by-automation",
                                            controlled_by_automation ? TRUE : FALSE, nullptr));
  record->view = WEBKIT_WEB_VIEW(view);
  gtk_container_add(GTK_CONTAINER(window), view);

  // Taken before the move below, which empties `record`; the object itself stays where it is on
  // the heap.
  ShellWindow& added = *record;
  // The record is listed before its signals are connected, and both happen before the load starts:
  // the handlers find the window through the list, and the first page's commit has to be counted.
  windows_.push_back(std::move(record));
  connect_window_signals(added);
  if (config.file_drop_enabled) keep_file_drops_from_page(added.view);
  else deliver_file_drops_to_page(added.view);
  forward_pen_samples(added.view);
  release_presses_that_open_lists(added.view);
  webkit_web_view_load_uri(added.view, asset_address(config.page).c_str());
  gtk_widget_show_all(window);
  return added;
}

// The handlers that need the record get the window's id; the last three never touch it and get no
// data. Handlers connected this way run before the view's own default handler, so `held_press` is
// already set when WebKit processes the press.
void AppShell::connect_window_signals(ShellWindow& window) {
  const auto id = window.id;
  WindowSignals::connect(*this, window.window, "delete-event", G_CALLBACK(WindowSignals::on_delete), id);
  WindowSignals::connect(*this, window.window, "destroy", G_CALLBACK(WindowSignals::on_destroy), id);
  WindowSignals::connect(*this, window.view, "close", G_CALLBACK(WindowSignals::on_view_close), id);
  WindowSignals::connect(*this, window.view, "button-press-event", G_CALLBACK(WindowSignals::on_button_press), id);
  WindowSignals::connect(*this, window.view, "button-release-event", G_CALLBACK(WindowSignals::on_button_release),
                         id);
  WindowSignals::connect(*this, window.view, "load-changed", G_CALLBACK(WindowSignals::on_load_changed), id);
  g_signal_connect(window.view, "create", G_CALLBACK(refuse_new_view), nullptr);
  g_signal_connect(window.view, "decide-policy", G_CALLBACK(refuse_file_navigation), nullptr);
  g_signal_connect(window.view, "web-process-terminated", G_CALLBACK(report_web_process_end), nullptr);
}

// Returns null when the context has no window labelled "main" or when that window is already open,
// so a second request during its lifetime gets no view.
WebKitWebView* AppShell::create_automation_window() {
  for (const auto& config : context_.windows) {
    if (config.label == "main" && !find("main")) return create(config, true).view;
  }
  return nullptr;
}

void AppShell::focus_window(const std::string& label) { gtk_window_present(require(label).window); }

// An unknown label is ignored here, while `focus_window` and `request_close` throw. No
// CloseRequested is raised, so handlers cannot hold the window. The "destroy" signal arrives
// during the call, and the record is gone when it returns.
void AppShell::destroy_window(const std::string& label) {
  if (ShellWindow* window = find(label)) gtk_widget_destroy(GTK_WIDGET(window->window));
}

void AppShell::request_close(const std::string& label) { handle_close_request(require(label).id); }

void AppShell::add_window_event_handler(const std::string& label, WindowEventHandler handler) {
  require(label).handlers.push_back(std::move(handler));
}

std::string AppShell::window_url(const std::string& label) {
  const char* uri = webkit_web_view_get_uri(require(label).view);
  // WebKit gives null while the view has no address, and a std::string must not be built from
  // null.
  if (!uri) throw CommandFailure("The page address of window \"" + label + "\" cannot be read.");
  return uri;
}

// The application's handler runs first, then the window's own in the order they were added. A
// handler that prevents the close does not stop the later ones from running.
void AppShell::dispatch(WindowEvent& event, const std::vector<WindowEventHandler>& handlers) {
  if (const auto& app_handler = builder_.window_event_handler()) app_handler(*this, *builder_.states(), event);
  for (const auto& handler : handlers) handler(event);
}

// Reached from the window's close button, from the page's window.close() and from `request_close`.
// The label is copied because the record may vanish while handlers run.
void AppShell::handle_close_request(std::uint64_t id) {
  ShellWindow* window = window_by_id(id);
  if (!window) return;
  const std::string label = window->label;
  WindowEvent event(label, WindowEventKind::CloseRequested);
  // A copy: handlers may create or destroy windows while they run.
  const auto handlers = window->handlers;
  dispatch(event, handlers);
  if (event.close_prevented()) return;
  // Looked up again by id: a handler may have called `destroy_window` itself, and then `window`
  // dangles and nothing is left to destroy.
  if (ShellWindow* still = window_by_id(id)) gtk_widget_destroy(GTK_WIDGET(still->window));
}

// The record leaves the list before the handlers run, so they no longer see the window and may
// already reuse its label. `gone` keeps the label and handlers alive until the end of the
// function.
void AppShell::handle_destroyed(std::uint64_t id) {
  auto at = std::find_if(windows_.begin(), windows_.end(), [&](const auto& window) { return window->id == id; });
  if (at == windows_.end()) return;
  std::unique_ptr<ShellWindow> gone = std::move(*at);
  windows_.erase(at);
  body_pieces_.clear_window(id);
  WindowEvent event(gone->label, WindowEventKind::Destroyed);
  dispatch(event, gone->handlers);
  // Tested after the handlers: if the only window closes and a handler opens another, the list
  // holds one again and the loop goes on.
  if (windows_.empty() && loop_) g_main_loop_quit(loop_);
}

void AppShell::listen(const std::string& label, const std::string& event, std::uint64_t handler) {
  require(label).listeners[event].insert(handler);
}

void AppShell::unlisten(const std::string& label, const std::string& event, std::uint64_t handler) {
  ShellWindow& window = require(label);
  auto at = window.listeners.find(event);
  if (at == window.listeners.end()) return;
  at->second.erase(handler);
  // An event's entry goes with its last handler, so the map holds no empty sets.
  if (at->second.empty()) window.listeners.erase(at);
}

void AppShell::deliver_event(ShellWindow& window, const std::string& event, const Json& payload) {
  auto at = window.listeners.find(event);
  if (at == window.listeners.end() || at->second.empty()) return;
  // One call carries the ids of all the page's handlers for the event; a page without any is not
  // called at all.
  run_page_call(window.view, event_delivery_call(event, payload, at->second));
}

void AppShell::emit_all(const std::string& event, const Json& payload) {
  if (!on_main_thread()) {
    // The lambda holds the arguments by reference, so it must finish before this call returns;
    // with `post_to_main` they would dangle. Its second pass is on the main thread and goes
    // straight to the loop.
    on_main([&] { emit_all(event, payload); });
    return;
  }
  for (auto& window : windows_) deliver_event(*window, event, payload);
}

// The label is looked up on the main thread, and an unknown one throws, whereas `emit_all` simply
// finds nobody to call.
void AppShell::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  if (!on_main_thread()) {
    on_main([&] { emit_to(label, event, payload); });
    return;
  }
  deliver_event(require(label), event, payload);
}

void AppShell::send_to_channel(std::uint64_t window_id, std::uint64_t channel, const Json& message) {
  // Serialised here, delivered in posting order on the main thread.
  std::string call = channel_delivery_call(channel, message);
  post_to_main([this, window_id, call = std::move(call)] {
    // A message whose window has closed is dropped. Going by id keeps it from reaching a later
    // window with the same label.
    if (ShellWindow* window = window_by_id(window_id)) run_page_call(window->view, call);
  });
}

// Only stores the code and asks the loop to stop; the caller carries on, and no window gets a
// CloseRequested or Destroyed event from this.
void AppShell::exit(int code) {
  exit_code_ = code;
  if (loop_) g_main_loop_quit(loop_);
}

int run_app(AppBuilder& builder, config::AppContext& context, const GtkShellOptions& options) {
  // Tasks, delay threads and posted work may still hold the shell when the
  // loop ends; the process ends right after, so the shell lives to the end.
  auto* shell = new AppShell(builder, context, options);
  return shell->run();
}

}  // namespace tavrin::shell::gtk

namespace tavrin::shell {

int run_gtk_app(AppBuilder& builder, config::AppContext& context, const GtkShellOptions& options) {
  // Unlike gtk_init, the check returns when no display can be opened, which leaves room for a
  // readable message and exit code 1 before any shell exists.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("Tavrin Animator needs a graphical display; run it under a desktop session or with xvfb-run.\n",
               stderr);
    return 1;
  }
  return gtk::run_app(builder, context, options);
}

}  // namespace tavrin::shell
