// Save As: a copy of a selected project folder into a new folder, every file
// landing through the component guard and the manifest copied last, with the
// source and destination folders identified again before each step.
#pragma once

#include <string>

#include "main/selected_projects.h"

namespace tavrin::app {

inline constexpr const char* kSaveAsInsideSource = "Choose a Save As folder outside the original project.";
inline constexpr const char* kCopyPathChanged =
    "A project copy path changed on disk. Choose a new folder name and retry Save As.";

// Copies the source project into `destination`, an empty folder just created.
void copy_project_folder(const SelectedProject& source, const std::string& destination);

}  // namespace tavrin::app
