// The project folders the user selected since start-up, by path, behind one lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/file_identity.h"

namespace tavrin::projects {

struct ProjectAccess {
  platform::FileIdentity identity;
  bool released = false;
};

struct Projects {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<ProjectAccess>> folders;
};

}  // namespace tavrin::projects
