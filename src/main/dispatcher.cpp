/*
 * Routes a page's command by name to a row of one table, which holds the caller check, the body
 * and whether it runs in place or on a spawned task. dispatch_command picks the row, `run` makes
 * the check before the body, and `answer` turns the result or the exception into a reply on the
 * responder. A body that replies later, or not at all, returns Handed. Commands share the export,
 * project, theme and update state through the state registry.
 */
#include "main/dispatcher.h"

#include <algorithm>
#include <array>
#include <functional>

#include "audio_storage/audio_storage.h"
#include "config/app_context.h"
#include "desktop_plugins/plugins_folder.h"
#include "desktop_themes/desktop_theme_state.h"
#include "desktop_themes/themes_folder.h"
#include "desktop_update/desktop_updates_state.h"
#include "desktop_update/update_commands.h"
#include "font_catalog/font_families.h"
#include "main/caller_checks.h"
#include "main/command_args.h"
#include "main/project_files.h"
#include "main/project_operation.h"
#include "main/project_request.h"
#include "main/projects_state.h"
#include "main/secondary_windows.h"
#include "main/window_events.h"
#include "native_ffmpeg/ffmpeg_state.h"
#include "native_ffmpeg/job_setup.h"
#include "platform/detached_start.h"
#include "platform/files.h"

namespace tavrin::app {
namespace {

using shell::Json;
// A body that handed its call to a worker thread, which answers it itself.
struct Handed {};
using Value = std::variant<Json, shell::Bytes, Handed>;

// The call is borrowed and may end with the body, so work handed to another thread must take its
// own copies, as project_operation does. The responder is shared and may outlive the body.
struct Context {
  shell::Shell& shell;
  shell::StateRegistry& states;
  shell::CommandCall& call;
  CommandArgs args;
  std::shared_ptr<shell::Responder> responder;
};

// Who may call: throws the refusal. Runs before the arguments are read, and
// for every piece of a body that arrives in pieces.
using Check = void (*)(const shell::CommandCall&);

// Handed matches neither test below, so the responder is left untouched for whoever took over the
// call. An exception of either kind becomes a rejection carrying its text.
void answer(shell::Responder& responder, const std::function<Value()>& body) {
  try {
    Value value = body();
    if (auto* bytes = std::get_if<shell::Bytes>(&value)) {
      responder.resolve_raw(std::move(*bytes));
    } else if (auto* json = std::get_if<Json>(&value)) {
      responder.resolve(*json);
    }
  } catch (const shell::CommandFailure& failure) {
    responder.reject(failure.what());
  } catch (const std::exception& error) {
    responder.reject(error.what());
  }
}

using Body = std::function<Value(Context&)>;

// `check` is a plain function pointer, so its lambdas cannot capture; the refusal sentences they
// use are therefore constants at namespace level. A row with `main_thread` false runs on a spawned
// task, where it may wait for dialogs, disks or the network.
struct Command {
  std::string_view name;
  bool main_thread;
  Check check;
  Body body;
};

const std::string kFFmpegRefusal = "FFmpeg export is available in the main editor.";
const std::string kThemesRefusal = "Themes can only be configured from the local main editor.";
const std::string kPluginsRefusal = "Plugins can only be configured from the main editor.";
const std::string kUpdatesRefusal = "Updates belong to the local editor.";
const std::string kProjectsRefusal = "Project folders are available only to the local editor.";
const std::string kDocumentationRefusal = "Documentation windows belong to the local editor";
const std::string kCloseGuardRefusal = "Only the local main editor guards its window's close.";

// The shell's folder dialog, owned by the calling window, without a start
// folder; nothing when cancelled. A path that is not text is refused.
std::optional<std::string> choose_folder(Context& c, const std::string& title) {
  shell::DialogOptions options;
  options.title = title;
  options.window_label = c.call.window_label;
  auto chosen = c.shell.pick_folder(options);
  // A POSIX path may hold any bytes except zero, while the answer travels as JSON text and has to
  // be valid UTF-8.
  if (chosen && !is_valid_utf8(*chosen)) throw shell::CommandFailure("The folder path cannot be represented as text.");
  return chosen;
}

// The export's format; a missing key or null is Matroska.
ffmpeg::OutputFormat read_format(Context& c) {
  return c.args.read("format", [&] { return ffmpeg::read_optional_output_format(c.args.optional_value("format")); });
}

// The exception for a wrong type is caught by `read`, which adds the key and the command. An id of
// 5 sent to ffmpeg_encode is refused with "invalid args `id` for command `ffmpeg_encode`: invalid
// type: number, expected a UUID string".
std::string read_job_id(Context& c) {
  const Json& id = c.args.required_value("id");
  return c.args.read("id", [&] {
    if (!id.is_string()) throw std::invalid_argument("invalid type: " + std::string(id.type_name()) + ", expected a UUID string");
    return ffmpeg::read_job_id(id.get<std::string>());
  });
}

// Both choose commands: one export at a time, the set-up with its dialogs on this task's thread.
Value choose_export(Context& c, ffmpeg::OutputFormat format, std::optional<ffmpeg::CapturePlan> plan) {
  // `plan` is empty for ffmpeg_choose and filled for ffmpeg_choose_capture; the rest of the set-up
  // is the same. The cancel flag comes from the claim and is passed on to the set-up.
  auto& shell = c.shell;
  const std::string window = c.call.window_label;
  return ffmpeg::claim_window_for_export(c.states.get<ffmpeg::FFmpegState>(), [&](const ffmpeg::CancelFlag& cancel) {
    return ffmpeg::choose_ffmpeg_job(shell, window, format, plan, cancel);
  });
}

// The table is built on the first call and lives until the program ends, so tasks may keep a bare
// pointer to a row. The array's size has to change with the rows: one row too many does not
// compile, one too few leaves an entry with an empty name and no check.
const std::array<Command, 22>& command_table() {
  static const std::array<Command, 22> table = {{
      {"project_operation", true,
       [](const shell::CommandCall& call) { require_local_origin(call, kProjectsRefusal); },
       [](Context& c) -> Value {
         // The request is read here, before the choice of thread, because that choice depends on
         // its content and a malformed request is then refused without starting a task.
         Request request = read_request(c.args, "request");
         auto& projects = c.states.get<projects::Projects>();
         if (!needs_main_thread(request)) {
           // Folder walks without dialogs keep the main thread free.
           auto owned = std::make_shared<Request>(std::move(request));
           // The task can outlive this body, so the label is copied and the request and responder
           // are shared. The shell and the projects state are taken by reference and must outlive
           // the task. A second `answer` is needed because the outer one has returned by the time
           // the task fails or finishes.
           c.shell.spawn_task([&shell = c.shell, window = c.call.window_label, &projects, owned, responder = c.responder] {
             answer(*responder, [&]() -> Value { return project_operation(shell, window, projects, *owned); });
           });
           return Handed{};
         }
         return project_operation(c.shell, c.call.window_label, projects, request);
       }},
      {"project_audio_read", false,
       [](const shell::CommandCall& call) { check_main_editor_origin(call); },
       [](Context& c) -> Value {
         audio::AudioOwner owner;
         try {
           // Does by hand what CommandArgs::read does: a missing key already has its full message
           // and passes unchanged, while a reader's error is reworded to name "owner".
           owner = audio::audio_owner_from_json(c.args.required_value("owner"));
         } catch (const shell::CommandFailure&) {
           throw;
         } catch (const std::exception& error) {
           c.args.fail("owner", error.what());
         }
         return audio::project_audio_read(c.states.get<projects::Projects>(), owner);
       }},
      {"project_audio_write", false,
       [](const shell::CommandCall& call) { check_main_editor_origin(call); },
       [](Context& c) -> Value {
         // CommandArgs refuses raw bodies, so an upload is taken straight from the call.
         const shell::Bytes& body = require_raw_body(c.call, "Expected a binary audio upload.");
         audio::project_audio_write(c.states.get<projects::Projects>(), body);
         return Json(nullptr);
       }},
      {"ffmpeg_choose", false,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kFFmpegRefusal); },
       [](Context& c) -> Value {
         return choose_export(c, read_format(c), std::nullopt);
       }},
      {"ffmpeg_choose_capture", false,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kFFmpegRefusal); },
       [](Context& c) -> Value {
         // The whole plan and the format are read before choose_export starts, so a malformed
         // value is refused before a dialog opens. "video" is required; without an "audio" key the
         // plan's audio keeps its default.
         ffmpeg::CapturePlan plan;
         const Json& video = c.args.required_value("video");
         plan.video = c.args.read("video", [&] { return ffmpeg::read_video_value(video); });
         if (const Json* audio = c.args.optional_value("audio")) {
           plan.audio = c.args.read("audio", [&] { return ffmpeg::read_optional_audio_value(*audio); });
         }
         return choose_export(c, read_format(c), std::move(plan));
       }},
      {"ffmpeg_push_frame", true,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kFFmpegRefusal); },
       [](Context& c) -> Value {
         // A raw body leaves no room for JSON arguments, so the headers are passed along with it.
         // A JSON payload is handed on as a null body.
         return ffmpeg::run_ffmpeg_push_frame(c.states.get<ffmpeg::FFmpegState>(), c.call.headers,
                                              c.call.raw ? &c.call.body : nullptr);
       }},
      {"ffmpeg_push_audio", false,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kFFmpegRefusal); },
       [](Context& c) -> Value {
         return ffmpeg::run_ffmpeg_push_audio(c.states.get<ffmpeg::FFmpegState>(), c.call.headers,
                                              c.call.raw ? &c.call.body : nullptr);
       }},
      {"ffmpeg_encode", false,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kFFmpegRefusal); },
       [](Context& c) -> Value {
         return ffmpeg::run_ffmpeg_encode_command(c.states.get<ffmpeg::FFmpegState>(), read_job_id(c));
       }},
      {"ffmpeg_publish", false,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kFFmpegRefusal); },
       [](Context& c) -> Value {
         return ffmpeg::run_ffmpeg_publish_command(c.states.get<ffmpeg::FFmpegState>(), read_job_id(c));
       }},
      {"ffmpeg_cancel", true,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kFFmpegRefusal); },
       [](Context& c) -> Value {
         // Encoding and publishing run on spawned tasks while this row runs in place, so a cancel
         // can reach the shared FFmpegState while one of them is still at work.
         return ffmpeg::run_ffmpeg_cancel_command(c.states.get<ffmpeg::FFmpegState>(), read_job_id(c));
       }},
      {"desktop_theme_catalog", false,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kThemesRefusal); },
       [](Context& c) -> Value {
         return themes::list_themes_folder(c.args.optional_string("folder"), themes::app_data_folder());
       }},
      {"desktop_theme_choose_folder", false,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kThemesRefusal); },
       [](Context& c) -> Value {
         auto chosen = choose_folder(c, "Choose the themes folder");
         // A cancelled dialog is an ordinary answer, null, and not an error.
         return chosen ? Json(*chosen) : Json(nullptr);
       }},
      {"desktop_theme_select", false,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kThemesRefusal); },
       [](Context& c) -> Value {
         auto folder = c.args.optional_string("folder");
         auto name = c.args.optional_string("name");
         // The data folder is looked up only when a theme name was given; without a name an empty
         // string takes its place.
         auto address = themes::apply_theme_folder(c.states.get<themes::DesktopTheme>(), folder, name,
                                                   name ? themes::app_data_folder() : std::string());
         return address ? Json(*address) : Json(nullptr);
       }},
      {"desktop_plugins_choose_folder", false,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kPluginsRefusal); },
       [](Context& c) -> Value {
         auto chosen = choose_folder(c, "Choose the plugin folder");
         if (!chosen) return Json(nullptr);
         std::error_code error;
         // symlink_status does not follow a link, so a link to a folder has the type of a link and
         // fails the directory test below.
         auto type = std::filesystem::symlink_status(*chosen, error).type();
         // A path that does not exist may set `error` as well, but it is left to the sentence
         // below. Other errors, such as a parent folder that may not be searched, are shown with
         // the system's text.
         if (error && type != std::filesystem::file_type::not_found) throw shell::CommandFailure(platform::error_text(error.value()));
         if (type != std::filesystem::file_type::directory) {
           throw shell::CommandFailure("Choose a regular directory for the plugin folder.");
         }
         return Json(*chosen);
       }},
      {"desktop_plugins_discover", false,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kPluginsRefusal); },
       [](Context& c) -> Value {
         auto folder = c.args.optional_string("folder");
         // A missing key and an explicit null both mean the default folder.
         if (!folder) return plugins::scan_plugins_folder(plugins::default_plugins_folder());
         // A relative path would depend on the process's working directory, which the page does
         // not know.
         if (!std::filesystem::path(*folder).is_absolute()) throw shell::CommandFailure("Choose an absolute plugin folder.");
         return plugins::scan_plugins_folder(*folder);
       }},
      {"installed_font_families", false,
       [](const shell::CommandCall& call) { check_installed_fonts_origin(call); },
       [](Context&) -> Value { return Json(font_catalog::enumerate_font_families()); }},
      {"desktop_update_check", false,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kUpdatesRefusal); },
       [](Context& c) -> Value {
         bool include = c.args.required_bool("includePrereleases");
         return updates::desktop_update_check(c.states.get<updates::DesktopUpdates>(), include, config::kVersion);
       }},
      {"desktop_update_download", false,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kUpdatesRefusal); },
       [](Context& c) -> Value {
         std::string ticket = c.args.required_string("ticket");
         auto channel = c.args.required_channel("progress");
         // The callback borrows `channel`, so it may be called only until desktop_update_download
         // returns.
         updates::desktop_update_download(c.states.get<updates::DesktopUpdates>(), ticket,
                                          [&](const Json& message) { channel->send(message); });
         return Json(nullptr);
       }},
      {"desktop_update_install", false,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kUpdatesRefusal); },
       [](Context& c) -> Value {
         std::string ticket = c.args.required_string("ticket");
         // Installing comes first because it yields the path of the program to start. If it
         // throws, nothing is started and this program keeps running.
         std::string program = updates::desktop_update_install(c.states.get<updates::DesktopUpdates>(), ticket);
         // The new program starts in a session of its own; this one then ends
         // without answering.
         try {
           platform::start_detached(program);
         } catch (const platform::OsError&) {
           // The update is already in place here, so the user is asked to start the program by
           // hand and not to install again.
           throw shell::CommandFailure("The update is installed. Start Tavrin Animator again to use it.");
         }
         // This body runs on a spawned task, so the exit is posted to the main thread instead of
         // being called here.
         c.shell.post_to_main([&shell = c.shell] { shell.exit(0); });
         return Handed{};
       }},
      {"script_panel_window", false,
       [](const shell::CommandCall& call) {
         // The label and the session are tested together before anything else.
         if (call.window_label != "main") throw shell::CommandFailure("Invalid script panel session");
       },
       [](Context& c) -> Value {
         // Both values are read before the window code runs, so a missing action refuses the call
         // without touching a panel.
         std::string session = c.args.required_string("session");
         std::string action = c.args.required_string("action");
         script_panel_window(c.shell, c.call, session, action);
         return Json(nullptr);
       }},
      {"main_window_close_guard", true,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kCloseGuardRefusal); },
       [](Context& c) -> Value {
         // The argument is read before the assignment takes place, so a missing or non-boolean
         // value leaves the earlier flag as it was.
         c.states.get<MainWindowCloseGuard>().unsaved = c.args.required_bool("unsaved");
         return Json(nullptr);
       }},
      {"documentation_window", false,
       [](const shell::CommandCall& call) { require_local_main_editor(call, kDocumentationRefusal); },
       [](Context& c) -> Value {
         documentation_window(c.shell);
         return Json(nullptr);
       }},
  }};
  return table;
}

// Names are compared exactly, case included. The pointer leads into the static table and stays
// valid; null means the name is not in it.
const Command* find_command(std::string_view name) {
  const auto& table = command_table();
  auto it = std::find_if(table.begin(), table.end(), [&](const Command& command) { return command.name == name; });
  return it == table.end() ? nullptr : &*it;
}

void run(const Command& command, shell::Shell& shell, shell::StateRegistry& states, shell::CommandCall& call,
         const std::shared_ptr<shell::Responder>& responder) {
  // Building CommandArgs only stores a reference, so no argument is read before the check.
  Context context{shell, states, call, CommandArgs(call), responder};
  answer(*responder, [&] {
    // The check runs inside `answer`, so a refused caller gets a rejection like any other failure,
    // and the body does not run.
    command.check(call);
    return command.body(context);
  });
}

}  // namespace

bool is_own_command(std::string_view name) { return find_command(name) != nullptr; }

// Has three outcomes: false for a name not in the table, true for an admitted caller, and an
// exception for a refused one. Unlike `run`, it sends no reply, so the caller must handle the
// exception.
bool check_command_caller(shell::Shell&, shell::StateRegistry&, const shell::CommandCall& call) {
  const Command* command = find_command(call.name);
  if (!command) return false;
  command->check(call);
  return true;
}

// False also covers names that are not in the table; is_own_command tells the two cases apart.
bool runs_on_main_thread(std::string_view name) {
  const Command* command = find_command(name);
  return command && command->main_thread;
}

// False leaves the call and the responder untouched, so the caller may still offer them elsewhere.
// True says only that the command was taken, not that it succeeded; the outcome goes to the
// responder.
bool dispatch_command(shell::Shell& shell, shell::StateRegistry& states, shell::CommandCall& call,
                      const std::shared_ptr<shell::Responder>& responder) {
  const Command* command = find_command(call.name);
  if (!command) return false;
  if (command->main_thread) {
    run(*command, shell, states, call, responder);
  } else {
    // The task may start after the caller's object is gone, so the call is moved into shared
    // storage and must not be read through `call` afterwards. The shell and the states are
    // captured by reference and have to outlive the task.
    auto owned = std::make_shared<shell::CommandCall>(std::move(call));
    shell.spawn_task([command, &shell, &states, owned, responder] { run(*command, shell, states, *owned, responder); });
  }
  return true;
}

}  // namespace tavrin::app
