#include "native_ffmpeg/work_folder.h"

#include <cerrno>

#include "platform/child_process.h"
#include "platform/folder_entries.h"

namespace tavrin::ffmpeg {
namespace {

constexpr std::string_view kPrefix = "tavrin-ffmpeg-";
constexpr std::size_t kRandom = 6;

void remove_abandoned_work_folders(const std::string& temporary_path) {
  try {
    platform::UniqueFd temporary = platform::open_folder(temporary_path);
    for (const auto& entry : platform::list_folder_fd(temporary.get())) {
      if (entry.kind == platform::EntryKind::Folder && is_work_folder_name(entry.name)) {
        try {
          platform::remove_folder_unless_held(temporary.get(), entry.name);  // a held one is a running export's
        } catch (const std::exception&) {
          // Left as it is: the next export tries again.
        }
      }
    }
  } catch (const std::exception&) {
    // The new export does not depend on the old leftovers being gone.
  }
}

}  // namespace

bool is_work_folder_name(std::string_view name) {
  return name.size() == kPrefix.size() + kRandom && name.starts_with(kPrefix) && platform::is_alphanumeric(name.substr(kPrefix.size()));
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
