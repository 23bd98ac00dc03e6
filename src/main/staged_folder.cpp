/*
 * Builds a folder out of sight and gives it its final name in one step at the end. Leftovers in
 * the parent are cleared first; then a randomly named staging folder is made, locked, filled by
 * the caller's function, flushed and renamed. Name and identity are compared twice on the way,
 * because the descriptor follows the folder while the rename goes by name. An exception up to the
 * rename leads to the clean-up; after it the new folder stays.
 */
#include "main/staged_folder.h"

#include <cerrno>

#include "platform/error_sentences.h"
#include "shell/shell.h"

namespace tavrin::app {
namespace {

constexpr std::string_view kStagingMark = ".tavrin-staging-";
constexpr std::size_t kStagingRandom = 10;

std::string left_behind(const std::string& staging, const std::exception& error) {
  return platform::with_reason("The unfinished folder \"" + staging + "\" could not be removed", error.what()) +
         " Delete it, then try again.";
}

void remove_abandoned_staging(int parent) {
  for (const auto& entry : platform::list_folder_fd(parent)) {
    if (entry.kind != platform::EntryKind::Folder || !is_staging_folder(entry.name)) continue;
    try {
      // A held one is another run's and stays.
      platform::remove_folder_unless_held(parent, entry.name);
    } catch (const std::exception& error) {
      throw shell::CommandFailure(left_behind(entry.name, error));
    }
  }
}

}  // namespace

bool is_staging_folder(const std::string& entry) {
  // The shortest match has 28 characters: the dot, one character of name, the 16 of the mark and
  // 10 random ones. This test also keeps the subtraction below from wrapping.
  if (entry.size() < 2 + kStagingMark.size() + kStagingRandom || entry[0] != '.') return false;
  std::size_t mark = entry.size() - kStagingRandom - kStagingMark.size();
  return entry.compare(mark, kStagingMark.size(), kStagingMark) == 0 && platform::is_alphanumeric(std::string_view(entry).substr(mark + kStagingMark.size()));
}

platform::FileIdentity create_folder_staged(int parent, const std::string& name, const std::function<void(int)>& fill) {
  remove_abandoned_staging(parent);
  // An early refusal before anything is made; a name that appears later is left to the rename,
  // which does not replace.
  if (platform::entry_kind_at(parent, name) != platform::EntryKind::Missing) throw platform::OsError(EEXIST);
  std::string staging = "." + name + std::string(kStagingMark) + platform::random_alphanumeric(kStagingRandom);
  platform::create_folder_at(parent, staging);
  platform::FileIdentity identity;
  try {
    platform::UniqueFd folder = platform::open_folder_at(parent, staging);
    // Held until the run ends, so that no other run takes it for abandoned.
    if (!platform::try_lock_folder(folder.get())) throw platform::OsError(EBUSY);
    identity = platform::identity_of(folder.get());
    if (platform::identity_at(parent, staging) != identity) throw platform::OsError(ESTALE);
    fill(folder.get());
    platform::sync(folder.get());
    // Compared again after filling, since the rename moves whatever bears the staging name by
    // then.
    if (platform::identity_at(parent, staging) != identity) throw platform::OsError(ESTALE);
    platform::move_no_replace(parent, staging, parent, name);
  } catch (const std::exception& failure) {
    // Only the folder this run made goes, found by its identity under the staging name.
    try {
      if (platform::identity_at(parent, staging) == identity) platform::remove_tree_at(parent, staging);
    } catch (const std::exception& error) {
      throw shell::CommandFailure(std::string(failure.what()) + " " + left_behind(staging, error));
    }
    // Rethrows the first failure with its type intact, so callers can still tell an OsError apart.
    throw;
  }
  try {
    platform::sync(parent);  // the folder is in place either way; the flush only hastens it
  } catch (const std::exception&) {
  }
  return identity;
}

}  // namespace tavrin::app
