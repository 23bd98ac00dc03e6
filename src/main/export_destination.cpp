#include "main/export_destination.h"

#include <cerrno>

#include "shell/shell.h"

namespace tavrin::app {

void ExportDestination::check() const {
  if (changed_folder(chain)) throw shell::CommandFailure(changed);
}

ExportDestination hold_export_destination(const std::string& folder, const char* changed) {
  if (folder.empty() || folder.front() != '/') throw shell::CommandFailure("Invalid export location.");
  ExportDestination destination{hold_from(platform::open_folder("/").get()), changed};
  std::size_t start = 1;
  while (start < folder.size()) {
    std::size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    std::string name = folder.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    try {
      hold_next_folder(destination.chain, name);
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
