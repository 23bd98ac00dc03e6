// The project folders the user selected since start-up, by path, behind one lock.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>

#include "platform/file_identity.h"
#include "platform/files.h"

namespace tavrin::projects {

// One selected folder: its identity when it was recorded, the folder held
// open while the record lives, and a released flag that holders on other
// threads read without the lock.
struct ProjectAccess {
  ProjectAccess(platform::FileIdentity identity, platform::UniqueFd folder)
      : identity(identity), folder(std::move(folder)) {}
  const platform::FileIdentity identity;
  const platform::UniqueFd folder;
  std::atomic<bool> released{false};
};

// Held only for a lookup, an insertion or a removal; never across file work or dialogs.
struct Projects {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<ProjectAccess>> folders;
  // The parent folder chosen by the last save of a new project or copy; the
  // next one starts there.
  std::optional<std::string> last_parent;
};

}  // namespace tavrin::projects
