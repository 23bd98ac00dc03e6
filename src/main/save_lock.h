// The save lock of a commit target: a file named after the target with
// ".lock" added, holding a fixed text, on which the holder keeps an exclusive
// OFD lock. A second editor is refused at once; a lock file left behind by an
// editor that ended is taken over when nobody holds it and its text is exact.
#pragma once

#include <string>

#include "platform/files.h"

namespace tavrin::app {

inline constexpr std::string_view kSaveLockText = "Tavrin Animator native save lock v1\n";
inline constexpr const char* kSaveContention = "Another editor is saving this project. Wait for it to finish and retry.";

// An acquired lock; released (and its file removed while it is still ours) when it goes.
// The lock file is named relative to a held folder, never by path.
class SaveLockGuard {
 public:
  SaveLockGuard(platform::UniqueFd folder, std::string name, platform::FileIdentity identity, platform::UniqueFd file)
      : folder_(std::move(folder)), name_(std::move(name)), identity_(identity), file_(std::move(file)) {}
  SaveLockGuard(SaveLockGuard&&) = default;
  SaveLockGuard& operator=(SaveLockGuard&&) = delete;
  ~SaveLockGuard();
  int folder() const { return folder_.get(); }
  const std::string& name() const { return name_; }
  const platform::FileIdentity& identity() const { return identity_; }

 private:
  platform::UniqueFd folder_;
  std::string name_;
  platform::FileIdentity identity_;
  platform::UniqueFd file_;
};

// Takes the lock file `name` in the held folder.
SaveLockGuard acquire_save_lock(int folder, const std::string& name);
bool is_save_lock_ours(const SaveLockGuard& guard);

}  // namespace tavrin::app
