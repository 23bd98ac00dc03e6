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
class SaveLockGuard {
 public:
  SaveLockGuard(std::string path, platform::FileIdentity identity, platform::UniqueFd file)
      : path_(std::move(path)), identity_(identity), file_(std::move(file)) {}
  SaveLockGuard(SaveLockGuard&&) = default;
  SaveLockGuard& operator=(SaveLockGuard&&) = delete;
  ~SaveLockGuard();
  const std::string& path() const { return path_; }
  const platform::FileIdentity& identity() const { return identity_; }

 private:
  std::string path_;
  platform::FileIdentity identity_;
  platform::UniqueFd file_;
};

SaveLockGuard acquire_save_lock(const std::string& lock_path);
bool is_save_lock_ours(const SaveLockGuard& guard);

}  // namespace tavrin::app
