// The compare-and-swap commit of the project manifest, the autosave manifest
// and script files: the only way an existing project file is replaced.
#pragma once

#include <optional>
#include <string>

#include "main/selected_projects.h"
#include "shell/shell.h"

namespace tavrin::app {

// Answers the warning when the file was moved into place but its completion
// on disk was not confirmed; nullopt when the commit completed.
std::optional<std::string> commit_project_file(const SelectedProject& selected, const std::string& path,
                                               const std::string& content, const std::optional<std::string>& expected);

shell::Json commit_result_value(const std::optional<std::string>& warning);
std::string sync_warning_text(const std::string& error);

}  // namespace tavrin::app
