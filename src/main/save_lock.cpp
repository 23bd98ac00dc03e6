/*
 * Takes and releases a lock file that is found by name in a held folder but trusted only by
 * identity. An existing file is opened, locked, checked to be still the one under that name, and
 * then checked for its exact text. When there is none, a temporary file is written and locked
 * first and then moved to the name. The resulting guard carries its own folder descriptor, and its
 * destructor removes the file only while the name still leads to it.
 */
#include "main/save_lock.h"


#include <cerrno>
#include <optional>

#include "main/project_paths.h"
#include "shell/shell.h"
#include "platform/error_sentences.h"

namespace tavrin::app {
namespace {

[[noreturn]] void cannot_access(const std::string& error) {
  throw shell::CommandFailure(platform::with_reason("Cannot access the save lock", error) +
                              " Check folder permissions or close any app holding the file, then retry.");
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

// The folder descriptor is duplicated, so the guard stays usable after the caller closes its own.
SaveLockGuard record_save_lock(int folder, const std::string& name, platform::UniqueFd file) {
  platform::FileIdentity identity = platform::identity_of(file.get());
  return SaveLockGuard(platform::duplicate(folder), name, identity, std::move(file));
}

bool names_identity(int folder, const std::string& name, const platform::FileIdentity& identity) {
  auto found = platform::identity_at(folder, name);
  return found && *found == identity && platform::entry_kind_at(folder, name) == platform::EntryKind::File;
}

// A temporary file that is removed unless it took the lock's name.
struct TemporaryLockFile {
  int folder = -1;
  std::string name;
  bool keep = false;
  ~TemporaryLockFile() {
    if (keep || name.empty()) return;
    try {
      platform::remove_file_at(folder, name);
    } catch (const std::exception&) {
    }
  }
};

}  // namespace

// The file is removed before the members are destroyed, so the lock is still held at that moment.
// If another file has taken the name, it is left in place.
SaveLockGuard::~SaveLockGuard() {
  if (file_ && folder_ && is_save_lock_ours(*this)) {
    try {
      platform::remove_file_at(folder_.get(), name_);
    } catch (const std::exception&) {
    }
  }
}

bool is_save_lock_ours(const SaveLockGuard& guard) {
  try {
    return names_identity(guard.folder(), guard.name(), guard.identity());
  } catch (const std::exception&) {
    return false;
  }
}

SaveLockGuard acquire_save_lock(int folder, const std::string& name) {
  for (int attempts = 0;;) {
    // Three rounds lost to other editors are reported as contention instead of looping on.
    if (attempts == 3) throw shell::CommandFailure(kSaveContention);
    ++attempts;
    platform::UniqueFd file;
    int open_error = 0;
    try {
      if (platform::entry_kind_at(folder, name) == platform::EntryKind::Link) throw shell::CommandFailure(kSymbolicLinks);
      file = platform::open_for_update_at(folder, name);
    } catch (const platform::OsError& error) {
      open_error = error.code();
    }
    if (file) {
      lock_save_lock_file(file.get());
      platform::FileIdentity identity = platform::identity_of(file.get());
      // The previous holder may have removed the file between the open and the lock; a lock on
      // that nameless file would exclude nobody.
      if (!names_identity(folder, name, identity)) continue;  // replaced since it was opened
      std::string text;
      try {
        // One byte more than the expected text is read, so a file that merely begins with it does
        // not pass.
        text = platform::read_up_to(file.get(), kSaveLockText.size() + 1);
      } catch (const platform::OsError& error) {
        cannot_access(error.what());
      }
      if (text != kSaveLockText) {
        throw shell::CommandFailure(
            "An older or unrecognized save lock exists. Close other editors before resolving that lock file.");
      }
      return SaveLockGuard(platform::duplicate(folder), name, identity, std::move(file));
    }
    if (open_error == ELOOP) throw shell::CommandFailure(kSymbolicLinks);
    if (open_error != ENOENT) cannot_access(platform::error_text(open_error));

    TemporaryLockFile temporary;
    temporary.folder = folder;
    std::optional<SaveLockGuard> guard;
    try {
      platform::UniqueFd created;
      std::string temporary_name;
      for (;;) {
        temporary_name = ".tmp" + platform::random_alphanumeric(6);
        try {
          created = platform::create_new_file_at(folder, temporary_name, 0644);
          break;
        } catch (const platform::OsError& error) {
          if (error.code() != EEXIST) throw;
        }
      }
      // Set only once the file exists, so the cleanup cannot remove a file that someone else
      // created under a colliding name.
      temporary.name = temporary_name;
      platform::write_all(created.get(), kSaveLockText);
      platform::sync(created.get());
      // Locked before the move, so the file never appears under the lock's name unlocked or half
      // written.
      lock_save_lock_file(created.get());
      guard.emplace(record_save_lock(folder, name, std::move(created)));
      try {
        platform::move_no_replace(folder, temporary_name, folder, name);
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
