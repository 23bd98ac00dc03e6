/*
 * Records the folders a user selects and proves, before each use, that a path still leads to the
 * same folder. Opening stores the identity and an open descriptor under the canonical path;
 * requiring looks that entry up and repeats the identity check. The map is touched only under the
 * mutex, while file work happens outside it. Callers share the access record, so a release reaches
 * them through its flag.
 */
#include "main/selected_projects.h"

#include "main/project_files.h"
#include "main/project_paths.h"
#include "platform/error_sentences.h"
#include "platform/files.h"
#include "shell/shell.h"

namespace tavrin::app {
namespace {

bool has_tvn_extension(const std::string& path) {
  std::string name = file_name(path);
  auto dot = name.find_last_of('.');
  // The match is case-sensitive and needs a stem: "a.tvn" passes, while ".tvn" and "a.TVN" do not.
  return dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "tvn";
}

}  // namespace

std::string open_project_folder(projects::Projects& projects, const std::string& chosen,
                                std::optional<platform::FileIdentity> created) {
  check_outside_path(chosen);
  check_no_links(chosen);
  if (!has_tvn_extension(chosen) || platform::followed_kind(chosen) != platform::EntryKind::Folder) {
    throw shell::CommandFailure("Select an actual .tvn directory");
  }
  std::string canonical = platform::canonical_path(chosen);
  check_no_links(canonical);
  platform::UniqueFd folder = platform::open_folder(canonical);
  // The identity is read from the opened descriptor, so it describes the folder actually held even
  // if the path is swapped meanwhile.
  platform::FileIdentity identity = platform::identity_of(folder.get());
  if (created && !(*created == identity)) throw shell::CommandFailure(kFolderChanged);
  std::shared_ptr<projects::ProjectAccess> recorded;
  {
    std::lock_guard lock(projects.mutex);
    auto it = projects.folders.find(canonical);
    // Choosing a recorded folder again keeps the first record and drops the new descriptor;
    // recorded then stays null and the cleanup below is skipped.
    if (it == projects.folders.end()) {
      recorded = std::make_shared<projects::ProjectAccess>(identity, std::move(folder));
      projects.folders.emplace(canonical, recorded);
    } else if (!(it->second->identity == identity)) {
      throw shell::CommandFailure("This project folder was replaced. Close its open tab or restore the original folder.");
    }
  }
  if (recorded) remove_stale_staged_files(recorded->folder.get());
  return canonical;
}

SelectedProject require_selected_project(projects::Projects& projects, const std::string& project) {
  SelectedProject selected{project, nullptr};
  {
    std::lock_guard lock(projects.mutex);
    auto it = projects.folders.find(project);
    // The lookup is by exact text, so callers must pass the canonical path that
    // open_project_folder returned.
    if (it == projects.folders.end()) throw shell::CommandFailure("Project folder was not selected by the user");
    selected.access = it->second;
  }
  check_project_folder_identity(selected);
  return selected;
}

void check_project_folder_identity(const SelectedProject& selected) {
  if (selected.access->released.load()) throw shell::CommandFailure("Project folder access ended. Open the project again.");
  check_no_links(selected.folder);
  platform::FileIdentity identity;
  try {
    // The path is opened afresh and compared with the recorded identity; the held descriptor alone
    // would not show that the folder had been moved or replaced.
    identity = platform::identity_of(platform::open_folder(selected.folder).get());
  } catch (const platform::OsError& error) {
    throw shell::CommandFailure(platform::with_reason("The project folder moved or is unavailable", error.what()) +
                                " Restore the original folder and try again.");
  }
  if (!(identity == selected.access->identity)) throw shell::CommandFailure(kFolderChanged);
}

// Answers false for every doubt: a failed link check, a file that cannot be opened, an unreadable
// identity or no recorded one.
bool check_file_identity(const std::string& path, const std::optional<platform::FileIdentity>& recorded) {
  try {
    check_no_links(path);
  } catch (const std::exception&) {
    return false;
  }
  auto opened = platform::try_open_any(path);
  if (!opened) return false;
  auto identity = platform::identity_of_fd(opened->get());
  return identity && recorded && *identity == *recorded;
}

void release_project_access(projects::Projects& projects, const std::string& project) {
  std::lock_guard lock(projects.mutex);
  auto it = projects.folders.find(project);
  if (it == projects.folders.end()) return;
  // The flag is set before the entry goes, because other holders may keep the record alive.
  // Selecting the folder again creates a new record, so old holders stay refused.
  it->second->released.store(true);
  projects.folders.erase(it);
}

}  // namespace tavrin::app
