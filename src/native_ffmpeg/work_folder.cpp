#include "native_ffmpeg/work_folder.h"

#include <cerrno>

#include "platform/child_process.h"
#include "platform/folder_entries.h"

namespace tavrin::ffmpeg {
namespace {

constexpr std::string_view kPrefix = "tavrin-ffmpeg-";
constexpr std::size_t kRandom = 6;

// Removes one work folder that no run holds: opened without following a
// link, locked, and removed only while its name still leads to the folder
// that was locked. Anything that goes wrong leaves the folder as it is.
void remove_if_abandoned(int temporary, const std::string& name) {
  try {
    platform::UniqueFd folder = platform::open_folder_at(temporary, name);
    if (!platform::try_lock_folder(folder.get())) return;  // a running export's
    if (platform::identity_at(temporary, name) != platform::identity_of(folder.get())) return;
    platform::remove_tree_at(temporary, name);
  } catch (const std::exception&) {
  }
}

void remove_abandoned_work_folders(const std::string& temporary_path) {
  try {
    platform::UniqueFd temporary = platform::open_folder(temporary_path);
    for (const auto& entry : platform::list_folder_fd(temporary.get())) {
      if (entry.kind == platform::EntryKind::Folder && is_work_folder_name(entry.name)) {
        remove_if_abandoned(temporary.get(), entry.name);
      }
    }
  } catch (const std::exception&) {
    // The new export does not depend on the old leftovers being gone.
  }
}

}  // namespace

bool is_work_folder_name(std::string_view name) {
  if (name.size() != kPrefix.size() + kRandom || !name.starts_with(kPrefix)) return false;
  for (char c : name.substr(kPrefix.size())) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

WorkFolder create_work_folder() {
  const std::string temporary = platform::temporary_folder();
  remove_abandoned_work_folders(temporary);
  for (int attempt = 0;; ++attempt) {
    WorkFolder made;
    made.path = platform::create_unique_folder(temporary, std::string(kPrefix));
    // Another instance clearing leftovers may take the new folder before it
    // is locked; then it is made again under another name.
    try {
      made.lock = platform::open_folder(made.path);
      if (platform::try_lock_folder(made.lock.get()) &&
          platform::identity_of_path(made.path) == platform::identity_of(made.lock.get())) {
        return made;
      }
    } catch (const platform::OsError& error) {
      if (error.code() != ENOENT || attempt >= 10) throw;
      continue;
    }
    if (attempt >= 10) throw platform::OsError(EBUSY);
  }
}

}  // namespace tavrin::ffmpeg
