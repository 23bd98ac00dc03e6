#include "main/folder_chain.h"

#include "main/project_paths.h"
#include "main/selected_projects.h"
#include "shell/shell.h"

namespace tavrin::app {

FolderChain hold_folder_chain(const std::string& top, const std::string& below) {
  FolderChain chain;
  platform::UniqueFd folder = platform::open_folder(top);
  platform::FileIdentity identity = platform::identity_of(folder.get());
  chain.folders.push_back({top, identity, std::move(folder)});
  chain.parent = top;
  std::size_t start = 0;
  while (start < below.size()) {
    auto end = below.find('/', start);
    if (end == std::string::npos) end = below.size();
    if (end > start) hold_next_folder(chain, below.substr(start, end - start));
    start = end + 1;
  }
  return chain;
}

void hold_next_folder(FolderChain& chain, const std::string& name) {
  platform::UniqueFd folder = platform::open_folder_at(chain.last(), name);
  platform::FileIdentity identity = platform::identity_of(folder.get());
  std::string path = chain.folders.back().path;
  if (path.back() != '/') path.push_back('/');
  path += name;
  chain.folders.push_back({path, identity, std::move(folder)});
  chain.parent = path;
}

bool verify_folder_chain(const FolderChain& chain) {
  try {
    check_no_links(chain.parent);
  } catch (const std::exception&) {
    return false;
  }
  for (const auto& held : chain.folders) {
    try {
      if (!(platform::identity_of(platform::open_folder(held.path).get()) == held.identity)) return false;
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

void check_folder_chain(const FolderChain& chain) {
  if (!verify_folder_chain(chain)) throw shell::CommandFailure(kFolderChanged);
}

std::optional<std::string> relative_below(const std::string& path, const std::string& folder) {
  if (!is_same_or_inside(path, folder)) return std::nullopt;
  std::string rest = path.substr(std::min(path.size(), folder.size()));
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  return rest;
}

}  // namespace tavrin::app
