/*
 * Builds and checks a chain of open folders, each opened relative to the one before it. A chain
 * starts with hold_from, grows by hold_next_folder, and can be compared with the disk at any later
 * time; the checks differ only in whether they answer a path, a bool or an exception.
 */
#include "main/folder_chain.h"

#include <cerrno>

#include "shell/shell.h"

namespace tavrin::app {

std::string FolderChain::relative() const {
  std::string out;
  for (std::size_t i = 1; i < folders.size(); ++i) {
    if (!out.empty()) out.push_back('/');
    out += folders[i].name;
  }
  return out;
}

// Duplicates the descriptor, so the caller keeps and closes its own.
FolderChain hold_from(int top) {
  FolderChain chain;
  platform::UniqueFd folder = platform::duplicate(top);
  platform::FileIdentity identity = platform::identity_of(folder.get());
  chain.folders.push_back({"", identity, std::move(folder)});
  return chain;
}

void hold_next_folder(FolderChain& chain, const std::string& name, bool create) {
  if (create) {
    try {
      platform::create_folder_at(chain.last(), name);
    } catch (const platform::OsError& error) {
      // An existing entry is accepted here whatever it is; the open below decides whether it is a
      // folder.
      if (error.code() != EEXIST) throw;
    }
  }
  platform::UniqueFd folder = platform::open_folder_at(chain.last(), name);
  platform::FileIdentity identity = platform::identity_of(folder.get());
  // Added last, so a failure above leaves the chain as it was.
  chain.folders.push_back({name, identity, std::move(folder)});
}

std::optional<std::string> changed_folder(const FolderChain& chain) {
  std::string path;
  // Starts at 1 because the top has no held parent to look it up in. An entry that is missing
  // counts as changed.
  for (std::size_t i = 1; i < chain.folders.size(); ++i) {
    if (!path.empty()) path.push_back('/');
    path += chain.folders[i].name;
    auto identity = platform::identity_at(chain.folders[i - 1].folder.get(), chain.folders[i].name);
    if (!identity || !(*identity == chain.folders[i].identity)) return path;
  }
  return std::nullopt;
}

bool verify_folder_chain(const FolderChain& chain) { return !changed_folder(chain); }

std::string folder_changed_text(const std::string& folder, std::string_view what_to_do) {
  return "The folder \"" + folder + "\" of the project changed on disk. " + std::string(what_to_do);
}

void check_folder_chain(const FolderChain& chain) {
  if (auto folder = changed_folder(chain)) {
    throw shell::CommandFailure(folder_changed_text(*folder, "Restore the original folder and try again."));
  }
}

}  // namespace tavrin::app
