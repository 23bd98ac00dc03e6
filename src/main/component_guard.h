// Every new file the host puts into a project folder outside the manifest
// commit: the folders from the one above the project down to the receiving
// folder are held, the content is staged in a new ".tavrin-write-" file
// beside the target, the caller finishes it, and it reaches its name by a
// move that never replaces an existing file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "main/folder_chain.h"
#include "main/selected_projects.h"

namespace tavrin::app {

inline constexpr const char* kComponentChanged = "Project component folder changed on disk. Restore it and retry Save.";

struct FinishingContext {
  platform::UniqueFd stage;  // the write descriptor; the finishing step closes it
  std::string stage_name;
  std::string stage_path;
  platform::FileIdentity stage_identity;
  const FolderChain& chain;
  std::string target;
  bool moved = false;
};

using FinishingStep = std::function<void(FinishingContext&)>;

void guard_project_component(const std::string& project_folder, const std::string& target, const FinishingStep& finish);

// The common end of every finishing step: the chain and the stage are checked
// again, the target is checked for links, and the stage is moved onto it
// without replacing, then the folder is flushed.
void finish_common_tail(FinishingContext& context);

// Op "write": all content bytes, flushed, then the project folder re-checked.
void write_project_component(const SelectedProject& selected, const std::string& target, std::string_view content);

}  // namespace tavrin::app
