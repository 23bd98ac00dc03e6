/*
 * Plays the part of a desktop shell without opening anything: windows are records in a map, and
 * events, dialogs and clipboard writes are stored to be read back. A command enters through call
 * and goes to the router; what it does to the shell ends up in those records. Posted work waits
 * until a pump runs it, while delayed work waits for advance_clock, which moves a simulated clock.
 * One mutex guards the work queues and that clock, another the recordings.
 */
#include "shell/headless/headless_shell.h"

#include <algorithm>

#include "shell/clipboard_image.h"
#include "shell/command_router.h"

namespace tavrin::shell {

// The constructing thread counts as the main thread from here on. Two configured windows with the
// same label make the constructor throw.
HeadlessShell::HeadlessShell(AppBuilder& builder, const config::AppContext& context)
    : builder_(builder), context_(context), main_thread_(std::this_thread::get_id()) {
  for (const auto& config : context.windows) create_window(config);
}

HeadlessShell::~HeadlessShell() = default;

bool HeadlessShell::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void HeadlessShell::post_to_main(std::function<void()> work) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(work));
  }
  // Notified after the lock is released, so the woken pump does not run straight into a held
  // mutex.
  queue_wake_.notify_all();
}

void HeadlessShell::post_delayed(std::chrono::milliseconds delay, std::function<void()> work) {
  std::lock_guard lock(queue_mutex_);
  // The key is the due time plus a running number, so two items due at the same moment run in the
  // order they were posted. A negative delay counts as zero. Real time passing never makes an item
  // due.
  delayed_.emplace(std::make_pair(clock_ + std::max(delay, std::chrono::milliseconds(0)), next_delayed_++), std::move(work));
}

void HeadlessShell::spawn_task(std::function<void()> work) { pool_.spawn(std::move(work)); }

// Lookup for operations that need an existing window: an unknown label throws. The reference is
// good only until that window is destroyed.
HeadlessShell::WindowRecord& HeadlessShell::window(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) throw CommandFailure("window not found");
  return it->second;
}

std::vector<std::string> HeadlessShell::window_labels() {
  std::vector<std::string> labels;
  for (const auto& [label, record] : windows_) labels.push_back(label);
  return labels;
}

bool HeadlessShell::has_window(const std::string& label) { return windows_.count(label) != 0; }

void HeadlessShell::create_window(const WindowConfig& config) {
  if (windows_.count(config.label)) {
    throw CommandFailure("a window with label `" + config.label + "` already exists");
  }
  WindowRecord record;
  record.config = config;
  record.url = std::string(config::kAssetOrigin) + "/" + config.page;
  windows_.emplace(config.label, std::move(record));
}

void HeadlessShell::focus_window(const std::string& label) { ++window(label).focus_count; }

// The application's handler runs first, then the window's own. All get the same event object, so a
// close prevented by one is visible to the later ones and to request_close.
void HeadlessShell::deliver(const std::string& label, WindowEvent& event,
                            const std::vector<WindowEventHandler>& handlers) {
  if (builder_.window_event_handler()) builder_.window_event_handler()(*this, *builder_.states(), event);
  for (const auto& handler : handlers) handler(event);
  (void)label;
}

void HeadlessShell::destroy_window(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  // Copied because the erase frees the record. Handlers of Destroyed therefore run when the window
  // is already gone from the map.
  auto handlers = it->second.handlers;
  windows_.erase(it);
  WindowEvent event(label, WindowEventKind::Destroyed);
  deliver(label, event, handlers);
  // Checked after the handlers, which may have opened another window. A code set earlier by exit
  // is kept.
  if (windows_.empty() && !exit_code_) exit_code_ = 0;
}

void HeadlessShell::request_close(const std::string& label) {
  // A copy, so a handler may add handlers or destroy the window without upsetting the loop in
  // deliver.
  auto handlers = window(label).handlers;
  WindowEvent event(label, WindowEventKind::CloseRequested);
  deliver(label, event, handlers);
  // If a handler has already destroyed the window, this finds no record and does nothing.
  if (!event.close_prevented()) destroy_window(label);
}

void HeadlessShell::add_window_event_handler(const std::string& label, WindowEventHandler handler) {
  window(label).handlers.push_back(std::move(handler));
}

std::string HeadlessShell::window_url(const std::string& label) { return window(label).url; }

void HeadlessShell::emit_all(const std::string& event, const Json& payload) {
  if (emit_fails_) throw CommandFailure("the event could not be sent");
  std::lock_guard lock(record_mutex_);
  // A broadcast is stored once, with "*" as its recipient, not once per window.
  events_.push_back({event, "*", payload});
}

void HeadlessShell::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  if (emit_fails_) throw CommandFailure("the event could not be sent");
  // Called only for its throw: an event to an unknown window fails and is not recorded. Whether
  // the window listens for the event plays no part.
  window(label);
  std::lock_guard lock(record_mutex_);
  events_.push_back({event, label, payload});
}

// Answers from the record or with fixed values. Maximizing flips a flag but leaves the size as
// configured, and the scale of 1 makes logical and physical sizes equal.
Json HeadlessShell::window_builtin(const std::string& label, const std::string& operation) {
  auto& record = window(label);
  if (operation == "minimize") {
    record.minimized = true;
    return nullptr;
  }
  if (operation == "toggle_maximize") {
    record.maximized = !record.maximized;
    return nullptr;
  }
  if (operation == "start_dragging") return nullptr;
  if (operation == "is_maximized") return record.maximized;
  if (operation == "is_minimized") return record.minimized;
  if (operation == "is_fullscreen") return false;
  // The count never goes down, so a window once focused stays focused, even after another one gets
  // the focus.
  if (operation == "is_focused") return record.focus_count > 0;
  if (operation == "is_visible") return true;
  if (operation == "is_decorated") return record.config.decorations;
  if (operation == "is_resizable") return true;
  if (operation == "title") return record.config.title;
  if (operation == "inner_size" || operation == "outer_size") {
    return {{"width", record.config.width}, {"height", record.config.height}};
  }
  if (operation == "scale_factor") return 1;
  throw CommandFailure("Command plugin:window|" + operation + " is not supported by this shell.");
}

// A write builds the whole offer first and stores it last, so a failing write leaves the previous
// clipboard as it was.
Json HeadlessShell::clipboard_builtin(const std::string& operation, const Json& args) {
  if (operation == "read") {
    std::lock_guard lock(record_mutex_);
    return clipboard_;
  }
  if (operation != "write") return Shell::clipboard_builtin(operation, args);
  Json offer = {{"types", Json::array()}};
  // All keys are checked before any is used. Null counts as absent; a number, for example, throws.
  for (const char* key : {"text", "png", "marker"}) {
    auto it = args.find(key);
    if (it == args.end() || it->is_null()) continue;
    if (!it->is_string()) {
      throw CommandFailure(std::string("invalid args `") + key + "` for command `plugin:clipboard|write`: expected a string");
    }
  }
  if (auto it = args.find("text"); it != args.end() && it->is_string()) {
    offer["text"] = *it;
    offer["types"].push_back("text/plain;charset=utf-8");
  }
  if (auto it = args.find("png"); it != args.end() && it->is_string()) {
    const auto& text = it->get_ref<const std::string&>();
    // "bytes" holds the size of the decoded image, "base64" the text as it was sent.
    offer["image"] = {{"type", "image/png"}, {"bytes", clipboard_png_bytes(text).size()}, {"base64", text}};
    offer["types"].push_back("image/png");
  }
  if (auto it = args.find("marker"); it != args.end() && it->is_string()) {
    offer["marker"] = *it;
    offer["types"].push_back("application/x-tavrin-artwork-clipboard");
  }
  // Reached by {"text": null}, but not by {"text": ""}: an empty string still adds its type.
  if (offer["types"].empty()) throw CommandFailure("Nothing to put on the clipboard.");
  std::lock_guard lock(record_mutex_);
  clipboard_ = std::move(offer);
  return nullptr;
}

void HeadlessShell::listen(const std::string& label, const std::string& event, std::uint64_t handler) {
  window(label).listeners.insert({event, handler});
}

void HeadlessShell::unlisten(const std::string& label, const std::string& event, std::uint64_t handler) {
  window(label).listeners.erase({event, handler});
}

// The options are recorded even when no answer is queued. An empty queue and a queued nullopt look
// the same to the caller: a dismissed dialog.
std::optional<std::string> HeadlessShell::pick_folder(const DialogOptions& options) {
  std::lock_guard lock(record_mutex_);
  dialogs_.push_back(options);
  if (dialog_answers_.empty()) return std::nullopt;
  auto answer = dialog_answers_.front();
  dialog_answers_.pop_front();
  return answer;
}

// All three dialogs share one queue, so answers are used up in call order, whatever the kind of
// dialog.
std::optional<std::string> HeadlessShell::pick_file(const DialogOptions& options) { return pick_folder(options); }
std::optional<std::string> HeadlessShell::save_file(const DialogOptions& options) { return pick_folder(options); }

// Only notes the code; nothing stops here, and a later call overwrites it.
void HeadlessShell::exit(int code) { exit_code_ = code; }

void HeadlessShell::queue_dialog_answer(std::optional<std::string> answer) {
  std::lock_guard lock(record_mutex_);
  dialog_answers_.push_back(std::move(answer));
}

void HeadlessShell::drop_dialog_answers() {
  std::lock_guard lock(record_mutex_);
  dialog_answers_.clear();
}

std::vector<RecordedEvent> HeadlessShell::take_events() {
  std::lock_guard lock(record_mutex_);
  // Leaves an empty list behind, so each event is handed out once.
  return std::exchange(events_, {});
}

std::vector<DialogOptions> HeadlessShell::take_dialogs() {
  std::lock_guard lock(record_mutex_);
  return std::exchange(dialogs_, {});
}

// Unlike create_window, accepts any label: an unknown one gets a bare record with just its label
// and this address.
void HeadlessShell::set_window_url(const std::string& label, const std::string& url) {
  auto it = windows_.find(label);
  if (it == windows_.end()) {
    WindowRecord record;
    record.config.label = label;
    it = windows_.emplace(label, std::move(record)).first;
  }
  it->second.url = url;
}

std::optional<WindowConfig> HeadlessShell::window_config(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.config;
}

int HeadlessShell::focus_count(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? 0 : it->second.focus_count;
}

void HeadlessShell::call(CommandCall call, const std::shared_ptr<Responder>& responder) {
  // An address the caller supplied is kept; otherwise the window's current one is filled in.
  if (auto it = windows_.find(call.window_label); it != windows_.end() && !call.page_url) {
    call.page_url = it->second.url;
  }
  route_command(*this, builder_, context_, std::move(call), responder);
}

void HeadlessShell::run_pending_main_work() {
  std::deque<std::function<void()>> work;
  {
    std::lock_guard lock(queue_mutex_);
    // Taken out under the lock but run without it, because an item may itself call post_to_main.
    // What it posts waits for the next pass.
    work.swap(queue_);
  }
  for (auto& item : work) item();
}

// Work runs and done is asked at least once, even with a limit of zero. Delayed work is not
// touched.
bool HeadlessShell::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    run_pending_main_work();
    if (done()) return true;
    std::unique_lock lock(queue_mutex_);
    // Here done runs with the queue mutex held, so it must not post work.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    // Wakes at least every 5 ms, since done may turn true on another thread without anything being
    // queued.
    queue_wake_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)),
                           [this] { return !queue_.empty(); });
  }
}

void HeadlessShell::pump_for(std::chrono::milliseconds duration) {
  pump_until([] { return false; }, duration);
}

// Runs delayed work in due order up to the new time. From 0, advancing by 100 runs an item due at
// 50; if that posts another with a delay of 30, it is due at 80 and runs too.
void HeadlessShell::advance_clock(std::chrono::milliseconds duration) {
  std::chrono::milliseconds until;
  {
    std::lock_guard lock(queue_mutex_);
    until = clock_ + duration;
  }
  for (;;) {
    run_pending_main_work();
    std::function<void()> work;
    {
      std::lock_guard lock(queue_mutex_);
      auto next = delayed_.begin();
      if (next == delayed_.end() || next->first.first > until) {
        clock_ = until;
        break;
      }
      // The clock stands at the item's own due time while it runs, so delays it posts count from
      // there.
      clock_ = next->first.first;
      work = std::move(next->second);
      delayed_.erase(next);
    }
    work();
  }
  // Picks up what the last pass of main work posted in its turn.
  run_pending_main_work();
}

}  // namespace tavrin::shell
