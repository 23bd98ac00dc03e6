#include "main/save_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>

#include "main/project_paths.h"
#include "main/selected_projects.h"
#include "shell/shell.h"

namespace tavrin::app {
namespace {

[[noreturn]] void cannot_access(const std::string& error) {
  throw shell::CommandFailure("Cannot access the save lock: " + error +
                              ". Check folder permissions or close any app holding the file, then retry.");
}

void lock_save_lock_file(int fd) {
  bool locked = false;
  try {
    locked = platform::try_lock_whole_file(fd);
  } catch (const platform::OsError& error) {
    cannot_access(error.what());
  }
  if (!locked) throw shell::CommandFailure(kSaveContention);
}

SaveLockGuard record_save_lock(const std::string& lock_path, platform::UniqueFd file) {
  platform::FileIdentity identity = platform::identity_of(file.get());
  return SaveLockGuard(lock_path, identity, std::move(file));
}

// A temporary file that is removed unless it took the lock's name.
struct TemporaryLockFile {
  std::string path;
  bool keep = false;
  ~TemporaryLockFile() {
    if (!keep && !path.empty()) platform::remove_file_quietly(path);
  }
};

}  // namespace

SaveLockGuard::~SaveLockGuard() {
  if (file_ && is_save_lock_ours(*this)) platform::remove_file_quietly(path_);
}

bool is_save_lock_ours(const SaveLockGuard& guard) { return check_file_identity(guard.path(), guard.identity()); }

SaveLockGuard acquire_save_lock(const std::string& lock_path) {
  std::string folder = parent_path(lock_path);
  if (folder.empty()) throw shell::CommandFailure("Invalid save lock location.");
  std::string name = file_name(lock_path);
  for (int attempts = 0;;) {
    if (attempts == 3) throw shell::CommandFailure(kSaveContention);
    check_no_links(lock_path);
    ++attempts;
    int fd = ::open(lock_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      platform::UniqueFd file(fd);
      lock_save_lock_file(file.get());
      platform::FileIdentity identity = platform::identity_of(file.get());
      if (!check_file_identity(lock_path, identity)) continue;  // replaced since it was opened
      std::string text;
      try {
        text = platform::read_up_to(file.get(), kSaveLockText.size() + 1);
      } catch (const platform::OsError& error) {
        cannot_access(error.what());
      }
      if (text != kSaveLockText) {
        throw shell::CommandFailure(
            "An older or unrecognized save lock exists. Close other editors before resolving that lock file.");
      }
      return SaveLockGuard(lock_path, identity, std::move(file));
    }
    if (errno != ENOENT) cannot_access(platform::error_text(errno));

    TemporaryLockFile temporary;
    std::optional<SaveLockGuard> guard;
    try {
      platform::UniqueFd folder_fd = platform::open_folder(folder);
      platform::UniqueFd file;
      std::string temporary_name;
      for (;;) {
        temporary_name = ".tmp" + platform::random_alphanumeric(6);
        try {
          file = platform::create_new_file_at(folder_fd.get(), temporary_name, 0644);
          break;
        } catch (const platform::OsError& error) {
          if (error.code() != EEXIST) throw;
        }
      }
      temporary.path = folder + "/" + temporary_name;
      platform::write_all(file.get(), kSaveLockText);
      platform::sync(file.get());
      lock_save_lock_file(file.get());
      guard.emplace(record_save_lock(lock_path, std::move(file)));
      try {
        platform::move_no_replace(folder_fd.get(), temporary_name, folder_fd.get(), name);
      } catch (const platform::OsError& error) {
        if (error.code() == EEXIST) continue;  // another editor's lock file came first
        throw;
      }
      temporary.keep = true;
      return std::move(*guard);
    } catch (const platform::OsError& error) {
      cannot_access(error.what());
    }
  }
}

}  // namespace tavrin::app
