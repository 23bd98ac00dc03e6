// Where one project file lives, reached only from the descriptor held for
// the selected folder since it was chosen: the folders above the file are
// walked one component at a time without following links, and the file is
// then named relative to the last of them.
#pragma once

#include <string>
#include <vector>

#include "main/folder_chain.h"
#include "main/selected_projects.h"

namespace tavrin::app {

struct ProjectPlace {
  FolderChain chain;  // the project folder down to the folder holding the file
  std::string name;   // the file's name in that folder
};

// Checks the selection (released, swapped on disk), then holds the folders of
// a project-relative path; with `create`, missing folders are made on the way.
// A link on the way answers "Symbolic links are not allowed".
ProjectPlace hold_project_place(const SelectedProject& selected, const std::string& relative, bool create);

// Walks the existing part of a project-relative path from the held folder
// without changing anything: a link on the way answers "Symbolic links are
// not allowed", a name the system refuses answers its error.
void check_project_path(const SelectedProject& selected, const std::string& relative);

// The same walk from an already held chain, over plain component names.
void hold_folders(FolderChain& chain, const std::vector<std::string>& names, bool create);

// Runs a file-system step and turns a link met on the way (ELOOP) into
// "Symbolic links are not allowed".
[[noreturn]] void rethrow_link_failure(const platform::OsError& error);

}  // namespace tavrin::app
