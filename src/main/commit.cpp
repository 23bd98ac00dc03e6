#include "main/commit.h"

#include "main/folder_chain.h"
#include "main/project_files.h"
#include "main/project_paths.h"
#include "main/project_place.h"
#include "main/save_lock.h"
#include "platform/error_sentences.h"
#include "platform/files.h"
#include "platform/folder_entries.h"

namespace tavrin::app {
namespace {

const char* kChangedOnDisk = "Project changed on disk; reopen or Save As to avoid overwriting changes";

bool is_commit_target(const std::string& path) {
  return path == "project.json" || path == ".tavrin/autosaves/latest.json" || is_project_script_path(path);
}

// What the expected-content check saw of the target: the open file and its
// status (identity, size, modification and change times). While the save
// lock is held nothing of this program replaces the target, so finding the
// same status later shows the same bytes without reading them again.
struct SeenTarget {
  platform::UniqueFd file;
  platform::EntryStatus status;
};

bool same_file_and_times(const platform::EntryStatus& a, const platform::EntryStatus& b) {
  return a.kind == b.kind && a.identity == b.identity && a.size == b.size && a.modified_ns == b.modified_ns &&
         a.changed_ns == b.changed_ns;
}

// The target in the held folder as it is when it exists and holds exactly
// `expected`; nullopt when there is no target and none was expected. A match
// is read through a small buffer and compared as it arrives, so a large
// manifest is not copied whole; it is what read_project_text would have
// accepted and found equal. Anything else is read with read_project_text,
// whose messages (size cap, UTF-8, read errors) come before the "changed" one.
std::optional<SeenTarget> check_expected_content(int folder, const std::string& name,
                                                 const std::optional<std::string>& expected) {
  platform::EntryKind kind = platform::entry_kind_at(folder, name);
  if (kind == platform::EntryKind::Link) throw shell::CommandFailure(kSymbolicLinks);
  if (kind == platform::EntryKind::Missing) {
    if (!expected) return std::nullopt;
    throw shell::CommandFailure(kChangedOnDisk);
  }
  if (expected && expected->size() <= kJsonLimit) {
    platform::UniqueFd file = platform::open_for_reading_at(folder, name);
    platform::EntryStatus before = platform::status_of(file.get());
    if (before.kind == platform::EntryKind::File && before.size == expected->size() &&
        platform::read_equals(file.get(), *expected) && is_valid_utf8(*expected)) {
      platform::EntryStatus after = platform::status_of(file.get());
      // A file written while it was read is not the text that was compared.
      if (same_file_and_times(before, after)) return SeenTarget{std::move(file), after};
    }
  }
  platform::UniqueFd file = platform::open_for_reading_at(folder, name);
  (void)read_project_text(file.get());
  throw shell::CommandFailure(kChangedOnDisk);
}

// The second check before the move: the target is still the file the first
// check read, unchanged, or (with no target expected) there is still none.
// Only when that cannot be shown is the target read again in full.
void check_target_unchanged(int folder, const std::string& name, const std::optional<SeenTarget>& seen,
                            const std::optional<std::string>& expected) {
  if (seen) {
    auto now = platform::status_at(folder, name);
    if (now && same_file_and_times(*now, seen->status)) return;
  }
  (void)check_expected_content(folder, name, expected);
}

// A file this commit created in a held folder: removed when the commit ends
// unless it was kept, and only while the name still holds the very file.
struct OwnFile {
  int folder = -1;
  std::string name;
  std::optional<platform::FileIdentity> identity;
  bool keep = false;
  OwnFile() = default;
  OwnFile(const OwnFile&) = delete;
  ~OwnFile() {
    if (keep || !identity) return;
    try {
      auto found = platform::identity_at(folder, name);
      if (found && *found == *identity) platform::remove_file_at(folder, name);
    } catch (const std::exception&) {
    }
  }
};

// Keeps the manifest that is about to be replaced as
// ".tavrin/autosaves/previous-<uuid>.json", removed again unless the commit
// completes. The commit only ever replaces the manifest's name by a rename,
// so the old file is never written again and a second name for it holds
// exactly its bytes: a hard link made inside the held folders. Where the file
// system refuses hard links, or the name turns out to reach another file, the
// compared text is written as a copy.
void keep_previous_manifest(const SelectedProject& selected, const ProjectPlace& place, SeenTarget& seen,
                            const std::string& text, FolderChain& autosaves, OwnFile& snapshot) {
  autosaves = hold_project_place(selected, ".tavrin/autosaves/previous.json", true).chain;
  snapshot.folder = autosaves.last();
  snapshot.name = "previous-" + platform::random_uuid() + ".json";
  try {
    platform::link_at(place.chain.last(), place.name, snapshot.folder, snapshot.name);
    auto linked = platform::status_at(snapshot.folder, snapshot.name);
    platform::EntryStatus now = platform::status_of(seen.file.get());
    // The link changes the file's change time, nothing else.
    now.changed_ns = seen.status.changed_ns;
    if (linked && linked->identity == seen.status.identity && same_file_and_times(now, seen.status)) {
      snapshot.identity = linked->identity;
      seen.status = platform::status_of(seen.file.get());
      return;
    }
    try {
      platform::remove_file_at(snapshot.folder, snapshot.name);
    } catch (const platform::OsError&) {
    }
  } catch (const platform::OsError&) {
  }
  snapshot.name = "previous-" + platform::random_uuid() + ".json";
  platform::UniqueFd file = platform::create_new_file_at(snapshot.folder, snapshot.name);
  snapshot.identity = platform::identity_of(file.get());
  write_all_synced(file.get(), text);
}

std::optional<std::string> replace_project_file(const ProjectPlace& place, const std::optional<std::string>& expected,
                                                const std::string& request_path, const SelectedProject& selected,
                                                const std::string& content, const SaveLockGuard& lock) {
  const FolderChain& chain = place.chain;
  check_folder_chain(chain);
  std::optional<SeenTarget> seen = check_expected_content(chain.last(), place.name, expected);
  FolderChain autosaves;
  OwnFile snapshot;
  if (seen && !is_project_script_path(request_path)) {
    keep_previous_manifest(selected, place, *seen, *expected, autosaves, snapshot);
  }
  if (content.size() > kJsonLimit) throw shell::CommandFailure(kJsonTooLarge);
  OwnFile staged;
  staged.folder = chain.last();
  staged.name = platform::random_uuid() + ".tmp";
  platform::UniqueFd file = platform::create_new_file_at(chain.last(), staged.name);
  staged.identity = platform::identity_of(file.get());
  write_all_synced(file.get(), content);
  file.reset();

  check_project_folder_identity(selected);
  check_target_unchanged(chain.last(), place.name, seen, expected);
  check_folder_chain(chain);
  if (!is_save_lock_ours(lock)) {
    throw shell::CommandFailure("The project save lock changed. Wait for other editors to finish, then retry.");
  }
  if (platform::identity_at(chain.last(), staged.name) != staged.identity) {
    throw shell::CommandFailure("The staged project file changed. Retry saving the original project.");
  }
  try {
    platform::move_replace(chain.last(), staged.name, chain.last(), place.name);
  } catch (const platform::OsError& error) {
    if (platform::identity_at(chain.last(), place.name) == staged.identity) {
      staged.keep = snapshot.keep = true;
      return sync_warning_text(error.what());
    }
    throw shell::CommandFailure(platform::with_reason("Cannot replace the saved project file", error.what()) +
                                " Check folder permissions or close any app holding the file, then retry.");
  }
  staged.keep = snapshot.keep = true;
  // Write-through: the move is on disk once the folder that holds it is.
  try {
    platform::sync(chain.last());
  } catch (const platform::OsError& error) {
    return sync_warning_text(error.what());
  }
  return std::nullopt;
}

}  // namespace

std::string sync_warning_text(const std::string& error) {
  return platform::with_reason("The file was written, but disk synchronization could not be confirmed", error) + " Retry Save.";
}

shell::Json commit_result_value(const std::optional<std::string>& warning) {
  return {{"warning", warning ? shell::Json(*warning) : shell::Json(nullptr)}};
}

std::optional<std::string> commit_project_file(const SelectedProject& selected, const std::string& path,
                                               const std::string& content, const std::optional<std::string>& expected) {
  if (!is_commit_target(path)) throw shell::CommandFailure("Invalid commit target");
  ProjectPlace place = hold_project_place(selected, path, true);
  check_folder_chain(place.chain);
  SaveLockGuard lock = acquire_save_lock(place.chain.last(), place.name + ".lock");
  return replace_project_file(place, expected, path, selected, content, lock);
}

}  // namespace tavrin::app
