/*
 * Carries out a single editor request, chosen by its operation name. Path fields and web file
 * paths are refused first if they hold a NUL; then the operations that open dialogs or release a
 * project return early, and the rest share one lookup of the selected project. Those that name a
 * file also pass check_project_path. A dialog without an answer gives a null result, and failures
 * leave as exceptions. The remembered parent folder is shared state, read and written under the
 * projects mutex.
 */
#include "main/project_operation.h"

#include <mutex>

#include "main/commit.h"
#include "main/component_guard.h"
#include "main/export_destination.h"
#include "main/export_writing.h"
#include "main/project_copy.h"
#include "main/project_files.h"
#include "main/project_paths.h"
#include "main/project_place.h"
#include "main/prune.h"
#include "main/selected_projects.h"
#include "main/staged_folder.h"
#include "platform/files.h"

namespace tavrin::app {
namespace {

using shell::Json;

// Only an absent field is refused; an empty string passes. The reference points into the request,
// which must outlive its use.
const std::string& need(const std::optional<std::string>& field) {
  if (!field) throw shell::CommandFailure("Missing argument");
  return *field;
}

shell::DialogOptions make_file_dialog(const std::string& window, const std::string& title) {
  shell::DialogOptions options;
  options.title = title;
  options.window_label = window;
  return options;
}

// A dialog's answer, refused when it holds a NUL or is empty.
std::optional<std::string> checked_answer(std::optional<std::string> chosen) {
  // No answer passes through as nullopt, which the callers turn into a null result.
  if (chosen) check_outside_path(*chosen);
  return chosen;
}

Json select_folder(shell::Shell& shell, const std::string& window, projects::Projects& projects) {
  auto chosen = checked_answer(shell.pick_folder(make_file_dialog(window, "Open a .tvn project folder")));
  if (!chosen) return nullptr;
  return open_project_folder(projects, *chosen);
}

Json create_or_duplicate(shell::Shell& shell, const std::string& window, projects::Projects& projects,
                         const Request& request) {
  const std::string& name = need(request.project);
  if (!check_project_folder_name(name)) throw shell::CommandFailure("Invalid project folder name");
  shell::DialogOptions options = make_file_dialog(window, "Choose parent folder for new .tvn project");
  options.accept_label = "_Select";
  {
    // The lock covers only the copy of the path and is released before the dialog opens, so a
    // waiting dialog does not block other users of the mutex.
    std::lock_guard lock(projects.mutex);
    options.default_path = projects.last_parent;
  }
  auto parent = checked_answer(shell.pick_folder(options));
  if (!parent) return nullptr;
  {
    std::lock_guard lock(projects.mutex);
    // Remembered as soon as it is chosen, even if a later step fails.
    projects.last_parent = *parent;
  }
  bool duplicate = request.op == "duplicate";
  std::optional<SelectedProject> source;
  if (duplicate) source = require_selected_project(projects, need(request.source));
  check_no_links(*parent);
  // Held from the root down: the new folder is made and moved into place
  // relative to this folder only, never through a link swapped in meanwhile;
  // its name is where the held folder is, not where a link led.
  ExportDestination held = hold_export_destination(platform::absolute_path(*parent), kParentChanged);
  std::string canonical_parent = platform::path_of(held.folder());
  if (duplicate) {
    check_project_folder_identity(*source);
    // A copy made inside its own source would become part of the tree being walked. With source
    // "/p/a.tvn", the parent "/p/a.tvn/scenes" is refused and "/p" is accepted.
    if (is_same_or_inside(canonical_parent, source->folder)) throw shell::CommandFailure(kSaveAsInsideSource);
  }
  platform::FileIdentity created = create_folder_staged(held.folder(), name, [&](int folder) {
    if (duplicate) {
      copy_project_folder(*source, folder);
    } else {
      create_project_skeleton(folder);
    }
    // Checked after the filling, since a large copy leaves time for the parent folder to change.
    held.check();
  });
  std::string folder = canonical_parent;
  // Only the root already ends in a slash: "/" stays as it is, "/home" becomes "/home/".
  if (folder.back() != '/') folder.push_back('/');
  return open_project_folder(projects, folder + name, created);
}

Json export_still(shell::Shell& shell, const std::string& window, const Request& request) {
  // Here request.path carries the image format and request.project the suggested file name;
  // neither is a path inside a project.
  const std::string& format = parse_still_format(need(request.path));
  const std::string& suggested = need(request.project);
  shell::DialogOptions options = make_file_dialog(window, "Save single frame");
  options.default_name = suggested;
  options.filters.emplace_back("Single frame", "*." + format);
  auto chosen = checked_answer(shell.save_file(options));
  if (!chosen) return nullptr;
  return export_still_frame(*chosen, format, need(request.content));
}

Json export_web(shell::Shell& shell, const std::string& window, const Request& request) {
  const std::string& name = need(request.project);
  if (!request.files) throw shell::CommandFailure("Missing web folder files");
  auto chosen = checked_answer(shell.pick_folder(make_file_dialog(window, "Choose where to create " + name)));
  if (!chosen) return nullptr;
  return export_web_folder(*chosen, name, *request.files);
}

}  // namespace

// Names the one exception, so a newly added or unknown operation goes to the main thread unless it
// is listed here.
bool needs_main_thread(const Request& request) { return request.op != "listScripts"; }

Json project_operation(shell::Shell& shell, const std::string& window, projects::Projects& projects,
                       const Request& request) {
  // The content field is not in this list, so a NUL inside file text is not refused here.
  for (const auto* field : {&request.project, &request.source, &request.path}) {
    if (*field && (*field)->find('\0') != std::string::npos) throw shell::CommandFailure(kNulInPath);
  }
  if (request.files) {
    for (const auto& entry : *request.files) {
      if (entry.path.find('\0') != std::string::npos) throw shell::CommandFailure(kNulInPath);
    }
  }
  const std::string& op = request.op;
  if (op == "select") return select_folder(shell, window, projects);
  if (op == "create" || op == "duplicate") return create_or_duplicate(shell, window, projects, request);
  if (op == "release") {
    release_project_access(projects, need(request.project));
    return nullptr;
  }
  if (op == "export-still") return export_still(shell, window, request);
  if (op == "export-web-folder") return export_web(shell, window, request);

  SelectedProject selected = require_selected_project(projects, need(request.project));
  if (op == "listScripts") return list_project_scripts(selected);
  if (op == "prune") {
    prune_project_folder(selected);
    return nullptr;
  }
  if (op == "listSnapshots") return list_manifest_snapshots(selected);
  // Operations on the whole project must stay above this line, because from here on a request
  // without a path fails with "Missing argument", even one whose operation is unknown.
  const std::string& path = need(request.path);
  // This only looks and keeps nothing held, so exists and read hold the place again themselves.
  check_project_path(selected, path);
  if (op == "exists") return project_entry_exists(selected, path);
  if (op == "read") return read_project_json(selected, path);
  if (op == "write") {
    const std::string& content = need(request.content);
    // The same limit as for reading, so a component too large to be read back is not written.
    if (content.size() > kJsonLimit) throw shell::CommandFailure(kJsonTooLarge);
    write_project_component(selected, path, content);
    return true;
  }
  if (op == "commit") {
    const std::string& content = need(request.content);
    return commit_result_value(commit_project_file(selected, path, content, request.expected));
  }
  throw shell::CommandFailure("Unknown project operation");
}

}  // namespace tavrin::app
