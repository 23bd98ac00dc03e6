#include "main/folder_chain.h"

#include <cerrno>

#include "main/selected_projects.h"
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
      if (error.code() != EEXIST) throw;
    }
  }
  platform::UniqueFd folder = platform::open_folder_at(chain.last(), name);
  platform::FileIdentity identity = platform::identity_of(folder.get());
  chain.folders.push_back({name, identity, std::move(folder)});
}

bool verify_folder_chain(const FolderChain& chain) {
  for (std::size_t i = 1; i < chain.folders.size(); ++i) {
    auto identity = platform::identity_at(chain.folders[i - 1].folder.get(), chain.folders[i].name);
    if (!identity || !(*identity == chain.folders[i].identity)) return false;
  }
  return true;
}

void check_folder_chain(const FolderChain& chain) {
  if (!verify_folder_chain(chain)) throw shell::CommandFailure(kFolderChanged);
}

}  // namespace tavrin::app
