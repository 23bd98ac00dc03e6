// A new folder that appears under its name only once it is complete: it is
// filled as a hidden staging folder beside its destination and then moved
// into place by a rename that never replaces. The run holds a lock on its
// staging folder, which the system releases when the run ends in any way; a
// run that ends half way (a kill, a full disk) leaves at most a staging
// folder nobody holds, which the next staged creation in the same folder
// removes, whatever its name.
#pragma once

#include <functional>
#include <string>

#include "platform/files.h"

namespace tavrin::app {

// A staging folder name: "." + a name + ".tavrin-staging-" and ten letters or digits.
bool is_staging_folder(const std::string& entry);

// Creates `name` in the held `parent`; `fill` receives the held staging
// folder. Staging folders in `parent` that no run holds are removed first,
// by descriptor and never through a link; one that cannot be removed stops
// the run with a sentence that names it. An existing `name` fails with EEXIST
// before anything is made. A failed run removes its own staging folder; when
// that fails too, the run's failure names the folder left behind. Answers
// the identity of the new folder.
platform::FileIdentity create_folder_staged(int parent, const std::string& name, const std::function<void(int)>& fill);

}  // namespace tavrin::app
