#include "main/project_copy.h"

#include <cerrno>

#include "main/component_guard.h"
#include "main/project_files.h"
#include "main/project_paths.h"
#include "shell/shell.h"

namespace tavrin::app {
namespace {

const char* kOnlyRegular = "Save As can copy only regular project files and folders.";

struct SourceEntry {
  std::string path;
  platform::UniqueFd file;
  platform::FileIdentity identity;
  unsigned mode = 0644;
};

struct CopyRoot {
  const SelectedProject& source;
  std::string destination;
  platform::FileIdentity destination_identity;
};

struct CopyCheck {
  const CopyCheck* enclosing;  // nullptr at the top level: the root check encloses it
  const CopyRoot& root;
  std::string source;
  platform::FileIdentity source_identity;
  std::string destination;
  platform::FileIdentity destination_identity;
};

void check_copy_root(const CopyRoot& root) {
  check_project_folder_identity(root.source);
  if (!check_file_identity(root.destination, root.destination_identity)) throw shell::CommandFailure(kCopyPathChanged);
}

void check_copy_identities(const CopyCheck& check) {
  if (check.enclosing) {
    check_copy_identities(*check.enclosing);
  } else {
    check_copy_root(check.root);
  }
  if (!check_file_identity(check.source, check.source_identity) ||
      !check_file_identity(check.destination, check.destination_identity)) {
    throw shell::CommandFailure(kCopyPathChanged);
  }
}

SourceEntry copy_source_entry(const std::string& path) {
  check_no_links(path);
  platform::EntryKind kind = platform::entry_kind(path);
  if (kind == platform::EntryKind::Missing) throw platform::OsError(ENOENT);
  // Devices, sockets and pipes are refused with files and links: opening a
  // pipe could stall the copy, and none of them belongs in a project.
  if (kind != platform::EntryKind::File) throw shell::CommandFailure(kOnlyRegular);
  SourceEntry entry{path, platform::open_for_reading(path), {}, 0644};
  if (!platform::is_regular(entry.file.get())) throw shell::CommandFailure(kOnlyRegular);
  entry.identity = platform::identity_of(entry.file.get());
  entry.mode = platform::file_mode(entry.file.get());
  if (!check_file_identity(path, entry.identity)) throw shell::CommandFailure(kCopyPathChanged);
  return entry;
}

// The held source's bytes and permission bits into the stage, flushed and closed.
void copy_into_stage(SourceEntry& source, FinishingContext& context) {
  for (;;) {
    std::string chunk = platform::read_up_to(source.file.get(), 8192);
    if (chunk.empty()) break;
    platform::write_all(context.stage.get(), chunk);
  }
  platform::set_mode(context.stage.get(), source.mode);
  platform::sync(context.stage.get());
  context.stage.reset();
}

void copy_project_tree(const std::string& source, const std::string& destination, const CopyRoot& root, bool top,
                       const CopyCheck* enclosing) {
  check_no_links(source);
  platform::UniqueFd source_folder = platform::open_folder(source);
  platform::UniqueFd destination_folder = platform::open_folder(destination);
  CopyCheck level{enclosing, root, source, platform::identity_of(source_folder.get()), destination,
                  platform::identity_of(destination_folder.get())};
  check_copy_identities(level);
  for (const auto& entry : platform::list_folder(source)) {
    if (top) {
      std::string lowered;
      for (char c : entry.name) lowered.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
      if (lowered == "project.json") continue;
    }
    std::string source_path = source + "/" + entry.name;
    std::string destination_path = destination + "/" + entry.name;
    check_copy_identities(level);
    check_no_links(source_path);
    if (entry.kind == platform::EntryKind::Folder) {
      platform::create_folder(destination_path);
      copy_project_tree(source_path, destination_path, root, false, &level);
      continue;
    }
    SourceEntry held = copy_source_entry(source_path);
    guard_project_component(root.destination, destination_path, [&](FinishingContext& context) {
      copy_into_stage(held, context);
      check_copy_identities(level);
      if (!check_file_identity(held.path, held.identity)) throw shell::CommandFailure(kCopyPathChanged);
      finish_common_tail(context);
    });
  }
  check_copy_identities(level);
}

}  // namespace

void copy_project_folder(const SelectedProject& source, const std::string& destination) {
  check_project_folder_identity(source);
  check_no_links(destination);
  std::string canonical_destination = platform::canonical_path(destination);
  std::string canonical_source = platform::canonical_path(source.folder);
  if (is_same_or_inside(canonical_destination, canonical_source)) throw shell::CommandFailure(kSaveAsInsideSource);
  platform::UniqueFd destination_folder = platform::open_folder(destination);
  CopyRoot root{source, destination, platform::identity_of(destination_folder.get())};
  SourceEntry manifest = copy_source_entry(source.folder + "/project.json");
  copy_project_tree(source.folder, destination, root, true, nullptr);
  guard_project_component(destination, destination + "/project.json", [&](FinishingContext& context) {
    copy_into_stage(manifest, context);
    check_project_folder_identity(source);
    if (!check_file_identity(manifest.path, manifest.identity) ||
        !check_file_identity(root.destination, root.destination_identity)) {
      throw shell::CommandFailure(kCopyPathChanged);
    }
    finish_common_tail(context);
  });
}

}  // namespace tavrin::app
