// Folders held open by descriptor from a top folder down to the folder that
// receives or holds a file, each opened below the one before it with
// openat(O_NOFOLLOW) and recorded with the identity it had then. Nothing is
// looked up by path: a folder renamed, swapped or replaced by a link after it
// was held is found by comparing the entry under its name in the folder above
// with the recorded identity.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace tavrin::app {

struct HeldFolder {
  std::string name;  // the name in the folder above ("" for the top folder)
  platform::FileIdentity identity;
  platform::UniqueFd folder;
};

struct FolderChain {
  std::vector<HeldFolder> folders;
  int top() const { return folders.front().folder.get(); }
  int last() const { return folders.back().folder.get(); }
  // The held folders' names below the top, joined with "/".
  std::string relative() const;
};

// Starts a chain at a held folder (its own descriptor of it).
FolderChain hold_from(int top);
// Extends a chain by one folder below its last one; with `create`, a missing
// folder is made first (mkdirat). Throws OsError; a link fails with ELOOP or ENOTDIR.
void hold_next_folder(FolderChain& chain, const std::string& name, bool create = false);
// Each held folder below the top is still the entry of its name in the folder above.
bool verify_folder_chain(const FolderChain& chain);
// The path below the top ("scripts", ".tavrin/autosaves") of the first held
// folder that is no longer the entry of its name; nullopt when none changed.
std::optional<std::string> changed_folder(const FolderChain& chain);
// The sentence for a changed folder of the chain, followed by `what_to_do`:
// The folder "scripts" of the project changed on disk. Restore the original folder and try again.
std::string folder_changed_text(const std::string& folder, std::string_view what_to_do);
// Throws folder_changed_text for the first changed folder, with "Restore the
// original folder and try again."
void check_folder_chain(const FolderChain& chain);

}  // namespace tavrin::app
