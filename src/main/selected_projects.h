// The entry check of every operation inside a project folder: the folder was
// picked or created by the user in this run, was not released, and is still
// the very folder that was recorded.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "main/projects_state.h"

namespace tavrin::app {

inline constexpr const char* kFolderChanged = "Project folder changed on disk. Restore the original folder and try again.";

// What one operation holds while it works inside a selected folder.
struct SelectedProject {
  std::string folder;
  std::shared_ptr<projects::ProjectAccess> access;
};

// Records a folder the user chose or that was just created (then with the
// identity it was created with); answers its canonical path. A newly
// recorded folder is cleared of staged files an earlier run left behind.
std::string open_project_folder(projects::Projects& projects, const std::string& chosen,
                                std::optional<platform::FileIdentity> created = std::nullopt);
SelectedProject require_selected_project(projects::Projects& projects, const std::string& project);
void check_project_folder_identity(const SelectedProject& selected);
// True only when the path, free of links, names the file or folder with that identity.
bool check_file_identity(const std::string& path, const std::optional<platform::FileIdentity>& recorded);
void release_project_access(projects::Projects& projects, const std::string& project);

}  // namespace tavrin::app
