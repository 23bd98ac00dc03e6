// Folders held open by descriptor from a top folder down to the folder that
// receives a file, each with the identity it had when it was opened. Every
// step that relies on them re-opens them by path and compares identities.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace tavrin::app {

struct HeldFolder {
  std::string path;
  platform::FileIdentity identity;
  platform::UniqueFd folder;
};

struct FolderChain {
  std::string parent;  // the folder that receives the file (the last held folder)
  std::vector<HeldFolder> folders;
  int last() const { return folders.back().folder.get(); }
};

// Opens `top` by path, then each component of `below` ("a/b", may be empty)
// with openat from the folder above, never following a link. Throws the
// system's error text.
FolderChain hold_folder_chain(const std::string& top, const std::string& below);
// Extends a chain by one folder below its last one.
void hold_next_folder(FolderChain& chain, const std::string& name);
bool verify_folder_chain(const FolderChain& chain);
// Throws "Project folder changed on disk. Restore the original folder and try again."
void check_folder_chain(const FolderChain& chain);

// The part of `path` below `folder` ("" when equal); nullopt when it does not lie under it.
std::optional<std::string> relative_below(const std::string& path, const std::string& folder);

}  // namespace tavrin::app
