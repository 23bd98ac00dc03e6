#include "main/commit.h"

#include "main/folder_chain.h"
#include "main/project_files.h"
#include "main/project_paths.h"
#include "main/save_lock.h"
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

// The target as it is when it exists and holds exactly `expected`; nullopt
// when there is no target and none was expected. A match is read through a
// small buffer and compared as it arrives, so a large manifest is not copied
// whole; it is what read_project_json would have accepted and found equal.
// Anything else is read with read_project_json, whose messages (size cap,
// UTF-8, read errors) come before the "changed" one.
std::optional<SeenTarget> check_expected_content(const std::string& target, const std::optional<std::string>& expected) {
  check_no_links(target);
  bool exists = platform::entry_kind(target) != platform::EntryKind::Missing;
  if (!exists) {
    if (!expected) return std::nullopt;
    throw shell::CommandFailure(kChangedOnDisk);
  }
  if (expected && expected->size() <= kJsonLimit) {
    platform::UniqueFd file = platform::open_for_reading(target);
    platform::EntryStatus before = platform::status_of(file.get());
    if (before.kind == platform::EntryKind::File && before.size == expected->size() &&
        platform::read_equals(file.get(), *expected) && is_valid_utf8(*expected)) {
      platform::EntryStatus after = platform::status_of(file.get());
      // A file written while it was read is not the text that was compared.
      if (same_file_and_times(before, after)) return SeenTarget{std::move(file), after};
    }
  }
  (void)read_project_json(target);
  throw shell::CommandFailure(kChangedOnDisk);
}

// The second check before the move: the target is still the file the first
// check read, unchanged, or (with no target expected) there is still none.
// Only when that cannot be shown is the target read again in full.
void check_target_unchanged(const FolderChain& chain, const std::string& target, const std::optional<SeenTarget>& seen,
                            const std::optional<std::string>& expected) {
  if (seen) {
    check_no_links(target);
    auto now = platform::status_at(chain.last(), file_name(target));
    if (now && same_file_and_times(*now, seen->status)) return;
  }
  (void)check_expected_content(target, expected);
}

// Keeps the manifest that is about to be replaced as
// ".tavrin/autosaves/previous-<uuid>.json". The commit only ever replaces
// the manifest's name by a rename, so the old file is never written again
// and a second name for it holds exactly its bytes: a hard link made inside
// the held folders. Where the file system refuses hard links, or the name
// turns out to reach another file, the compared text is written as a copy.
void keep_previous_manifest(const SelectedProject& selected, const FolderChain& chain, const std::string& target,
                            SeenTarget& seen, const std::string& text) {
  const std::string name = "previous-" + platform::random_uuid() + ".json";
  std::string snapshot = join_project_path(selected.folder, ".tavrin/autosaves/" + name);
  platform::create_folders(parent_path(snapshot));
  try {
    platform::UniqueFd tavrin = platform::open_folder_at(chain.folders.front().folder.get(), ".tavrin");
    platform::UniqueFd autosaves = platform::open_folder_at(tavrin.get(), "autosaves");
    platform::link_at(chain.last(), file_name(target), autosaves.get(), name);
    auto linked = platform::status_at(autosaves.get(), name);
    platform::EntryStatus now = platform::status_of(seen.file.get());
    // The link changes the file's change time, nothing else.
    now.changed_ns = seen.status.changed_ns;
    if (linked && linked->identity == seen.status.identity && same_file_and_times(now, seen.status)) {
      seen.status = platform::status_of(seen.file.get());
      return;
    }
    try {
      platform::remove_file_at(autosaves.get(), name);
    } catch (const platform::OsError&) {
    }
  } catch (const platform::OsError&) {
  }
  write_new_file_synced(join_project_path(selected.folder, ".tavrin/autosaves/previous-" + platform::random_uuid() + ".json"),
                        text);
}

// The staged file of one commit; removed when the commit ends unless it was
// moved into place or can no longer be identified as ours.
struct StagedFile {
  const FolderChain& chain;
  std::string name;
  std::string path;
  std::optional<platform::FileIdentity> identity;
  bool moved = false;
  ~StagedFile() {
    if (moved || !identity) return;
    if (verify_folder_chain(chain) && check_file_identity(path, identity)) {
      try {
        platform::remove_file_at(chain.last(), name);
      } catch (const std::exception&) {
      }
    }
  }
};

std::optional<std::string> replace_project_file(const FolderChain& chain, const std::string& target,
                                                const std::optional<std::string>& expected, const std::string& request_path,
                                                const SelectedProject& selected, StagedFile& staged,
                                                const std::string& content, const SaveLockGuard& lock) {
  check_folder_chain(chain);
  std::optional<SeenTarget> seen = check_expected_content(target, expected);
  if (seen && !is_project_script_path(request_path)) keep_previous_manifest(selected, chain, target, *seen, *expected);
  if (content.size() > kJsonLimit) throw shell::CommandFailure(kJsonTooLarge);
  platform::UniqueFd file = platform::create_new_file_at(chain.last(), staged.name);
  staged.identity = platform::identity_of(file.get());
  write_all_synced(file.get(), content);
  file.reset();

  check_project_folder_identity(selected);
  check_target_unchanged(chain, target, seen, expected);
  check_folder_chain(chain);
  if (!is_save_lock_ours(lock)) {
    throw shell::CommandFailure("The project save lock changed. Wait for other editors to finish, then retry.");
  }
  if (!check_file_identity(staged.path, staged.identity)) {
    throw shell::CommandFailure("The staged project file changed. Retry saving the original project.");
  }
  try {
    platform::move_replace(chain.last(), staged.name, chain.last(), file_name(target));
  } catch (const platform::OsError& error) {
    if (check_file_identity(target, staged.identity)) {
      staged.moved = true;
      return sync_warning_text(error.what());
    }
    throw shell::CommandFailure(std::string("Cannot replace the saved project file: ") + error.what() +
                                ". Check folder permissions or close any app holding the file, then retry.");
  }
  staged.moved = true;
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
  return "The file was written, but disk synchronization could not be confirmed: " + error + ". Retry Save.";
}

shell::Json commit_result_value(const std::optional<std::string>& warning) {
  return {{"warning", warning ? shell::Json(*warning) : shell::Json(nullptr)}};
}

std::optional<std::string> commit_project_file(const SelectedProject& selected, const std::string& path,
                                               const std::string& content, const std::optional<std::string>& expected) {
  if (!is_commit_target(path)) throw shell::CommandFailure("Invalid commit target");
  std::string target = join_project_path(selected.folder, path);
  std::string parent = parent_path(target);
  if (parent.empty()) throw shell::CommandFailure("Invalid save destination.");
  std::string below = path.find('/') == std::string::npos ? "" : path.substr(0, path.find_last_of('/'));
  FolderChain chain = hold_folder_chain(selected.folder, "");
  platform::create_folders(parent);
  {
    std::size_t start = 0;
    while (start < below.size()) {
      auto end = below.find('/', start);
      if (end == std::string::npos) end = below.size();
      hold_next_folder(chain, below.substr(start, end - start));
      start = end + 1;
    }
  }
  check_folder_chain(chain);
  SaveLockGuard lock = acquire_save_lock(chain.parent + "/" + file_name(target) + ".lock");
  std::string staged_name = platform::random_uuid() + ".tmp";
  StagedFile staged{chain, staged_name, chain.parent + "/" + staged_name, std::nullopt};
  return replace_project_file(chain, target, expected, path, selected, staged, content, lock);
}

}  // namespace tavrin::app
