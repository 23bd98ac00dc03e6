#include "main/staged_folder.h"

#include <cerrno>

namespace tavrin::app {
namespace {

constexpr std::string_view kStagingMark = ".tavrin-staging-";
constexpr std::size_t kStagingRandom = 10;

void remove_stale_staging(int parent, const std::string& name) {
  std::vector<platform::FolderEntry> entries;
  try {
    entries = platform::list_folder_fd(parent);
  } catch (const std::exception&) {
    return;
  }
  for (const auto& entry : entries) {
    if (entry.kind != platform::EntryKind::Folder || !is_staging_folder_of(entry.name, name)) continue;
    try {
      platform::remove_tree_at(parent, entry.name);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

bool is_staging_folder_of(const std::string& entry, const std::string& name) {
  std::string prefix = "." + name + std::string(kStagingMark);
  if (entry.size() != prefix.size() + kStagingRandom || entry.compare(0, prefix.size(), prefix) != 0) return false;
  for (char c : entry.substr(prefix.size())) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

platform::FileIdentity create_folder_staged(int parent, const std::string& name, const std::function<void(int)>& fill) {
  remove_stale_staging(parent, name);
  if (platform::entry_kind_at(parent, name) != platform::EntryKind::Missing) throw platform::OsError(EEXIST);
  std::string staging = "." + name + std::string(kStagingMark) + platform::random_alphanumeric(kStagingRandom);
  platform::create_folder_at(parent, staging);
  platform::FileIdentity identity;
  try {
    platform::UniqueFd folder = platform::open_folder_at(parent, staging);
    identity = platform::identity_of(folder.get());
    fill(folder.get());
    platform::sync(folder.get());
    if (platform::identity_at(parent, staging) != identity) throw platform::OsError(ESTALE);
    platform::move_no_replace(parent, staging, parent, name);
  } catch (...) {
    // Only the folder this run made goes, found by its identity under the staging name.
    try {
      if (platform::identity_at(parent, staging) == identity) platform::remove_tree_at(parent, staging);
    } catch (const std::exception&) {
    }
    throw;
  }
  try {
    platform::sync(parent);  // the folder is in place either way; the flush only hastens it
  } catch (const std::exception&) {
  }
  return identity;
}

}  // namespace tavrin::app
