// The folder an export (or a new project, or a Save As copy) writes into
// when the user chose it outside any project: held once, from the root down, one component at a time with
// openat(O_DIRECTORY|O_NOFOLLOW), as the folders of a project file are.
// Every write, rename and check of the export is made relative to the held
// folder, so a link swapped into the path afterwards cannot redirect
// anything; the chain's identities tell whether the path still leads there.
#pragma once

#include <string>

#include "main/folder_chain.h"

namespace tavrin::app {

inline constexpr const char* kDestinationChanged = "The destination folder changed during export. Choose it again.";
inline constexpr const char* kParentChanged =
    "The folder chosen for the project changed while the project was written. Choose it again.";

struct ExportDestination {
  FolderChain chain;  // "/" down to the destination folder
  const char* changed = kDestinationChanged;
  int folder() const { return chain.last(); }
  // Throws `changed` when a folder of the path is no longer the one that
  // was held (moved, replaced, or swapped for a link).
  void check() const;
};

// Holds the folders of an absolute path. A link met on the way (the path
// was checked for links just before, so it was swapped in meanwhile)
// answers `changed`; another failure throws its OsError.
ExportDestination hold_export_destination(const std::string& folder, const char* changed = kDestinationChanged);

}  // namespace tavrin::app
