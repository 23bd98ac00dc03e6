#include "main/project_copy.h"

#include <cerrno>

#include "main/project_files.h"
#include "main/project_paths.h"
#include "platform/folder_entries.h"
#include "shell/shell.h"

namespace tavrin::app {
namespace {

const char* kOnlyRegular = "Save As can copy only regular project files and folders.";
const char* kManifest = "project.json";

// The held source file's bytes and permission bits into a new file of the
// same name in the held destination folder, flushed.
void copy_file(int source_folder, int destination_folder, const std::string& name) {
  platform::UniqueFd source = platform::open_for_reading_at(source_folder, name);
  // Devices, sockets and pipes are refused with links: opening a pipe could
  // stall the copy, and none of them belongs in a project.
  if (!platform::is_regular(source.get())) throw shell::CommandFailure(kOnlyRegular);
  platform::FileIdentity identity = platform::identity_of(source.get());
  platform::UniqueFd copy = platform::create_new_file_at(destination_folder, name);
  for (;;) {
    std::string chunk = platform::read_up_to(source.get(), 262'144);
    if (chunk.empty()) break;
    platform::write_all(copy.get(), chunk);
  }
  platform::set_mode(copy.get(), platform::file_mode(source.get()));
  platform::sync(copy.get());
  if (platform::identity_at(source_folder, name) != identity) throw shell::CommandFailure(kCopyPathChanged);
}

void copy_tree(int source, int destination, std::size_t depth) {
  if (depth > kMaxProjectDepth) throw shell::CommandFailure(kPathTooDeep);
  for (const auto& entry : platform::list_folder_fd(source)) {
    // The manifest comes last, by its exact name; staged files a killed run left are not project content.
    if (depth == 0 && entry.name == kManifest) continue;
    if (entry.kind == platform::EntryKind::Link) throw shell::CommandFailure(kSymbolicLinks);
    if (entry.kind == platform::EntryKind::Folder) {
      platform::UniqueFd below = platform::open_folder_at(source, entry.name);
      platform::FileIdentity identity = platform::identity_of(below.get());
      platform::create_folder_at(destination, entry.name);
      platform::UniqueFd copy = platform::open_folder_at(destination, entry.name);
      copy_tree(below.get(), copy.get(), depth + 1);
      platform::sync(copy.get());
      if (platform::identity_at(source, entry.name) != identity) throw shell::CommandFailure(kCopyPathChanged);
    } else if (entry.kind == platform::EntryKind::File) {
      if (is_staged_file_name(entry.name)) continue;
      copy_file(source, destination, entry.name);
    } else {
      throw shell::CommandFailure(kOnlyRegular);
    }
  }
}

}  // namespace

void copy_project_folder(const SelectedProject& source, int destination) {
  check_project_folder_identity(source);
  int root = source.access->folder.get();
  platform::EntryKind manifest = platform::entry_kind_at(root, kManifest);
  if (manifest == platform::EntryKind::Link) throw shell::CommandFailure(kSymbolicLinks);
  if (manifest == platform::EntryKind::Missing) throw platform::OsError(ENOENT);
  copy_tree(root, destination, 0);
  copy_file(root, destination, kManifest);
  check_project_folder_identity(source);
}

}  // namespace tavrin::app
