// The folders an export keeps in the system's temporary folder, named
// "tavrin-ffmpeg-" and six letters or digits: a capture's pushed input and a
// bundle's staged copy, either of which becomes the staged output. A folder
// is locked through a descriptor that its job holds for as long as the
// folder is the job's; the system releases the lock when the process ends in
// any way, so a folder nobody holds was left by a run that was killed. Such
// folders are removed before the next one is made; a folder another running
// instance holds stays.
#pragma once

#include <string>

#include "platform/files.h"

namespace tavrin::ffmpeg {

struct WorkFolder {
  std::string path;
  platform::UniqueFd lock;  // the open, locked folder
};

// Removes the abandoned work folders, then makes and locks a new one.
// Throws OsError when no folder can be made.
WorkFolder create_work_folder();

// Whether an entry of the temporary folder is named as a work folder.
bool is_work_folder_name(std::string_view name);

}  // namespace tavrin::ffmpeg
