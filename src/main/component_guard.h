// Every new file the host puts into a project folder outside the manifest
// commit: the folders from the project folder down to the receiving folder
// are held by descriptor, the content is staged in a new ".tavrin-write-"
// file beside the target, the caller finishes it, and it reaches its name by
// a move that never replaces an existing file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "main/folder_chain.h"
#include "main/selected_projects.h"

namespace tavrin::app {

inline constexpr const char* kComponentChanged = "Project component folder changed on disk. Restore it and retry Save.";

struct FinishingContext {
  platform::UniqueFd stage;  // the write descriptor; the finishing step closes it
  std::string stage_name;
  platform::FileIdentity stage_identity;
  const FolderChain& chain;
  std::string target;  // the name in the chain's last folder
  bool moved = false;
};

using FinishingStep = std::function<void(FinishingContext&)>;

// Stages a new file named `target` in the chain's last folder and runs the
// finishing step; a stage that was not moved is removed from the held folder.
void guard_component(const FolderChain& chain, const std::string& target, const FinishingStep& finish);
// The same for a project-relative path of a selected project; missing
// folders on the way are made.
void guard_project_component(const SelectedProject& selected, const std::string& relative, const FinishingStep& finish);

// The common end of every finishing step: the chain and the stage are checked
// again, the target is checked for links, and the stage is moved onto it
// without replacing, then the folder is flushed.
void finish_common_tail(FinishingContext& context);

// Op "write": all content bytes, flushed, then the project folder re-checked.
void write_project_component(const SelectedProject& selected, const std::string& relative, std::string_view content);

}  // namespace tavrin::app
