#include "main/component_guard.h"

#include "main/project_files.h"
#include "main/project_paths.h"
#include "shell/shell.h"

namespace tavrin::app {

void finish_common_tail(FinishingContext& context) {
  if (!verify_folder_chain(context.chain) || !check_file_identity(context.stage_path, context.stage_identity)) {
    throw shell::CommandFailure(kComponentChanged);
  }
  check_no_links(context.target);
  platform::move_no_replace(context.chain.last(), context.stage_name, context.chain.last(), file_name(context.target));
  context.moved = true;
  platform::sync(context.chain.last());
}

void guard_project_component(const std::string& project_folder, const std::string& target, const FinishingStep& finish) {
  std::string component = parent_path(target);
  if (component.empty()) throw shell::CommandFailure("Invalid component destination.");
  std::optional<std::string> below = relative_below(component, project_folder);
  if (!below) throw shell::CommandFailure("prefix not found");
  check_no_links(target);
  std::string project_parent = parent_path(project_folder);
  if (project_parent.empty()) throw shell::CommandFailure("Invalid project folder parent.");
  FolderChain chain = hold_folder_chain(project_parent, file_name(project_folder));
  platform::create_folders(component);
  check_no_links(component);
  {
    std::size_t start = 0;
    while (start < below->size()) {
      auto end = below->find('/', start);
      if (end == std::string::npos) end = below->size();
      if (end > start) hold_next_folder(chain, below->substr(start, end - start));
      start = end + 1;
    }
  }
  if (!verify_folder_chain(chain)) throw shell::CommandFailure(kComponentChanged);

  std::string stage_name = ".tavrin-write-" + platform::random_uuid() + ".tmp";
  platform::UniqueFd stage = platform::create_new_file_at(chain.last(), stage_name);
  platform::FileIdentity identity = platform::identity_of(stage.get());
  FinishingContext context{std::move(stage), stage_name, chain.parent + "/" + stage_name, identity, chain, target};
  try {
    finish(context);
  } catch (...) {
    if (!context.moved && verify_folder_chain(chain) && check_file_identity(context.stage_path, identity)) {
      try {
        platform::remove_file_at(chain.last(), stage_name);
      } catch (const std::exception&) {
      }
    }
    throw;
  }
}

void write_project_component(const SelectedProject& selected, const std::string& target, std::string_view content) {
  guard_project_component(selected.folder, target, [&](FinishingContext& context) {
    write_all_synced(context.stage.get(), content);
    context.stage.reset();
    check_project_folder_identity(selected);
    finish_common_tail(context);
  });
}

}  // namespace tavrin::app
