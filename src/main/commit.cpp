#include "main/commit.h"

#include "main/folder_chain.h"
#include "main/project_files.h"
#include "main/project_paths.h"
#include "main/save_lock.h"
#include "platform/files.h"

namespace tavrin::app {
namespace {

const char* kChangedOnDisk = "Project changed on disk; reopen or Save As to avoid overwriting changes";

bool is_commit_target(const std::string& path) {
  return path == "project.json" || path == ".tavrin/autosaves/latest.json" || is_project_script_path(path);
}

// True when the target exists and holds exactly `expected` (so its current
// text is `expected`); false when there is no target and none was expected.
// A match is read through a small buffer and compared as it arrives, so a
// large manifest is not copied whole; it is what read_project_json would
// have accepted and found equal. Anything else is read with
// read_project_json, whose messages (size cap, UTF-8, read errors) come
// before the "changed" one.
bool check_expected_content(const std::string& target, const std::optional<std::string>& expected) {
  check_no_links(target);
  bool exists = platform::entry_kind(target) != platform::EntryKind::Missing;
  if (!exists) {
    if (!expected) return false;
    throw shell::CommandFailure(kChangedOnDisk);
  }
  if (expected && expected->size() <= kJsonLimit) {
    platform::UniqueFd file = platform::open_for_reading(target);
    if (platform::file_size(file.get()) == expected->size() && platform::read_equals(file.get(), *expected) &&
        is_valid_utf8(*expected)) {
      return true;
    }
  }
  (void)read_project_json(target);
  throw shell::CommandFailure(kChangedOnDisk);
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
  bool exists = check_expected_content(target, expected);
  if (exists && !is_project_script_path(request_path)) {
    // The current text, byte for byte: the check above found it equal to `expected`.
    std::string snapshot = join_project_path(selected.folder, ".tavrin/autosaves/previous-" + platform::random_uuid() + ".json");
    write_new_file_synced(snapshot, *expected);
  }
  if (content.size() > kJsonLimit) throw shell::CommandFailure(kJsonTooLarge);
  platform::UniqueFd file = platform::create_new_file_at(chain.last(), staged.name);
  staged.identity = platform::identity_of(file.get());
  write_all_synced(file.get(), content);
  file.reset();

  check_project_folder_identity(selected);
  (void)check_expected_content(target, expected);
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
