// Removal of what no kept manifest of a project folder names any more: the
// part files of superseded revisions, previous-manifest snapshots beyond the
// newest ten, and embedded bitmap and font payloads. Runs under the save
// locks of both manifests, inside folders held open by descriptor, and
// touches only names of the forms the editor writes.
#pragma once

#include <cstddef>

#include "main/selected_projects.h"

namespace tavrin::app {

inline constexpr std::size_t kKeptSnapshots = 10;

// Throws one sentence when the kept manifests cannot be read or a removal
// fails; what could be removed is removed even then.
void prune_project_folder(const SelectedProject& selected);

}  // namespace tavrin::app
