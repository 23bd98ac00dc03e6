// A new folder that appears under its name only once it is complete: it is
// filled as a hidden staging folder beside its destination and then moved
// into place by a rename that never replaces. A run that ends half way (a
// kill, a full disk) leaves at most a staging folder, which the next attempt
// for the same name removes.
#pragma once

#include <functional>
#include <string>

#include "platform/files.h"

namespace tavrin::app {

// The staging folder names of `name`: "." + name + ".tavrin-staging-" and ten letters or digits.
bool is_staging_folder_of(const std::string& entry, const std::string& name);

// Creates `name` in the held `parent`; `fill` receives the held staging
// folder. An existing `name` fails with EEXIST before anything is made.
// Answers the identity of the new folder.
platform::FileIdentity create_folder_staged(int parent, const std::string& name, const std::function<void(int)>& fill);

}  // namespace tavrin::app
