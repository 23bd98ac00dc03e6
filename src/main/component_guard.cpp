/*
 * Puts a new file into a project folder by way of a stage. guard_component creates the stage, runs
 * the finishing step and cleans up if that step throws; write_project_component supplies a step
 * that fills and closes the stage, then ends in finish_common_tail, which makes the last checks
 * and the move.
 */
#include "main/component_guard.h"

#include "main/project_files.h"
#include "main/project_paths.h"
#include "main/project_place.h"
#include "shell/shell.h"

namespace tavrin::app {
namespace {

void check_component_chain(const FolderChain& chain) {
  if (auto folder = changed_folder(chain)) throw shell::CommandFailure(folder_changed_text(*folder, "Restore it and retry Save."));
}

}  // namespace

void finish_common_tail(FinishingContext& context) {
  int folder = context.chain.last();
  check_component_chain(context.chain);
  // Another file may have taken the stage's name since it was created; moving by name alone would
  // publish that file.
  if (platform::identity_at(folder, context.stage_name) != context.stage_identity) {
    throw shell::CommandFailure(kComponentChanged);
  }
  if (platform::entry_kind_at(folder, context.target) == platform::EntryKind::Link) {
    throw shell::CommandFailure(kSymbolicLinks);
  }
  platform::move_no_replace(folder, context.stage_name, folder, context.target);
  // Set before the flush: if the flush throws, the file already bears its target name and
  // guard_component has no stage left to remove.
  context.moved = true;
  platform::sync(folder);
}

void guard_component(const FolderChain& chain, const std::string& target, const FinishingStep& finish) {
  check_component_chain(chain);
  std::string stage_name = ".tavrin-write-" + platform::random_uuid() + ".tmp";
  platform::UniqueFd stage = platform::create_new_file_at(chain.last(), stage_name);
  platform::FileIdentity identity = platform::identity_of(stage.get());
  FinishingContext context{std::move(stage), stage_name, identity, chain, target};
  try {
    finish(context);
  } catch (...) {
    // The stage is removed from the folder it was made in, wherever that folder is now.
    try {
      // The identity is compared so that a different file now under the stage's name is left
      // alone.
      if (!context.moved && platform::identity_at(chain.last(), stage_name) == identity) {
        platform::remove_file_at(chain.last(), stage_name);
      }
    } catch (const std::exception&) {
    }
    // Errors of the clean-up are dropped above, so the caller gets the finishing step's own error.
    throw;
  }
}

void guard_project_component(const SelectedProject& selected, const std::string& relative, const FinishingStep& finish) {
  ProjectPlace place = hold_project_place(selected, relative, true);
  guard_component(place.chain, place.name, finish);
}

void write_project_component(const SelectedProject& selected, const std::string& relative, std::string_view content) {
  guard_project_component(selected, relative, [&](FinishingContext& context) {
    write_all_synced(context.stage.get(), content);
    context.stage.reset();
    check_project_folder_identity(selected);
    finish_common_tail(context);
  });
}

}  // namespace tavrin::app
