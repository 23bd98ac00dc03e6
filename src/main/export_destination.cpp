#include "main/export_destination.h"

#include <algorithm>
#include <cerrno>

#include "shell/shell.h"

namespace tavrin::app {

void ExportDestination::check() const {
  if (changed_folder(chain)) throw shell::CommandFailure(changed);
}

ExportDestination hold_export_destination(const std::string& folder, const char* changed) {
  if (folder.empty() || folder.front() != '/') throw shell::CommandFailure("Invalid export location.");
  std::vector<std::string> names;
  for (std::size_t start = 1; start < folder.size();) {
    std::size_t end = std::min(folder.find('/', start), folder.size());
    std::string name = folder.substr(start, end - start);
    start = end + 1;
    if (!name.empty() && name != ".") names.push_back(std::move(name));
  }
  ExportDestination destination{hold_from(platform::open_folder("/").get()), changed};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    try {
      // The folders above are only passed through, as a path lookup would
      // (search permission is enough); the destination itself is opened for reading.
      platform::UniqueFd held = i + 1 < names.size() ? platform::open_passage_at(destination.chain.last(), name)
                                                     : platform::open_folder_at(destination.chain.last(), name);
      platform::FileIdentity identity = platform::identity_of(held.get());
      destination.chain.folders.push_back({name, identity, std::move(held)});
    } catch (const platform::OsError& error) {
      // O_NOFOLLOW meets a link as ELOOP or ENOTDIR; an entry that is not a
      // folder when opened but a link or a folder right after was swapped.
      bool swapped = error.code() == ELOOP;
      if (error.code() == ENOTDIR) {
        auto now = platform::entry_kind_at(destination.chain.last(), name);
        swapped = now == platform::EntryKind::Link || now == platform::EntryKind::Folder;
      }
      if (swapped) throw shell::CommandFailure(changed);
      throw;
    }
  }
  return destination;
}

}  // namespace tavrin::app
