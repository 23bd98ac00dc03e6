// Save As: a copy of a selected project folder into a held, empty folder,
// walked by descriptor from the folder held since the source was selected,
// the manifest copied last.
#pragma once

#include <string>

#include "main/selected_projects.h"

namespace tavrin::app {

inline constexpr const char* kSaveAsInsideSource = "Choose a Save As folder outside the original project.";
inline constexpr const char* kCopyPathChanged =
    "A project copy path changed on disk. Choose a new folder name and retry Save As.";

// Copies the source project into the held `destination` folder.
void copy_project_folder(const SelectedProject& source, int destination);

}  // namespace tavrin::app
