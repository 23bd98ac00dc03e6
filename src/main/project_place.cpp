/*
 * Walks from a selected project's held folder to the place a relative path names, one component at
 * a time and refusing links. check_project_path only looks, while hold_project_place returns the
 * held chain and the last name for the caller to work with.
 */
#include "main/project_place.h"

#include <cerrno>

#include "main/project_paths.h"
#include "shell/shell.h"

namespace tavrin::app {

void rethrow_link_failure(const platform::OsError& error) {
  // ELOOP is what opening a link without following it reports; it catches a link swapped in after
  // the kind was looked at.
  if (error.code() == ELOOP) throw shell::CommandFailure(kSymbolicLinks);
  throw error;
}

void hold_folders(FolderChain& chain, const std::vector<std::string>& names, bool create) {
  for (const std::string& name : names) {
    if (platform::entry_kind_at(chain.last(), name) == platform::EntryKind::Link) {
      throw shell::CommandFailure(kSymbolicLinks);
    }
    try {
      hold_next_folder(chain, name, create);
    } catch (const platform::OsError& error) {
      rethrow_link_failure(error);
    }
  }
}

void check_project_path(const SelectedProject& selected, const std::string& relative) {
  std::vector<std::string> parts = project_path_parts(relative);
  check_project_folder_identity(selected);
  // The walk replaces this descriptor at each step, so it starts from a duplicate and leaves the
  // project's own open.
  platform::UniqueFd folder = platform::duplicate(selected.access->folder.get());
  for (const std::string& name : parts) {
    platform::EntryKind kind = platform::entry_kind_at(folder.get(), name);
    if (kind == platform::EntryKind::Link) throw shell::CommandFailure(kSymbolicLinks);
    // A missing entry or a file ends the walk without failure, since no link can lie below it.
    if (kind != platform::EntryKind::Folder) return;
    try {
      folder = platform::open_folder_at(folder.get(), name);
    } catch (const platform::OsError& error) {
      rethrow_link_failure(error);
    }
  }
}

ProjectPlace hold_project_place(const SelectedProject& selected, const std::string& relative, bool create) {
  std::vector<std::string> parts = project_path_parts(relative);
  check_project_folder_identity(selected);
  // For "scenes/a.json" the chain holds "scenes" and the name is "a.json"; a single part leaves
  // the chain at the project folder.
  ProjectPlace place{hold_from(selected.access->folder.get()), parts.back()};
  parts.pop_back();
  hold_folders(place.chain, parts, create);
  if (platform::entry_kind_at(place.chain.last(), place.name) == platform::EntryKind::Link) {
    throw shell::CommandFailure(kSymbolicLinks);
  }
  return place;
}

}  // namespace tavrin::app
