/*
 * Turns a job's staged output into the file at the chosen destination. The staged file is checked
 * and kept open, and the copy reads from that same descriptor into a new temporary file in the
 * destination folder. The temporary file is synced and then renamed to the final name, so a
 * partial copy never bears that name. One deadline and the job's cancel flag cover the check, the
 * copy and the last moment before the rename. If a step fails after the temporary file exists, a
 * guard object deletes it during unwinding.
 */
#include "native_ffmpeg/publish.h"

#include <vector>

#include "main/export_destination.h"
#include "main/project_paths.h"
#include "native_ffmpeg/encode.h"
#include "native_ffmpeg/output_check.h"
#include "platform/error_sentences.h"
#include "platform/files.h"
#include "shell/shell.h"

namespace tavrin::ffmpeg {
namespace {

constexpr auto kPublishTime = std::chrono::seconds(60);
// Also the most that is copied between two rounds of cancel and deadline checks.
constexpr std::size_t kCopyPiece = 65'536;
const char* kDestinationExists = "The destination now exists. Choose a new filename. The existing file was preserved.";

using shell::fail;

// The temporary file beside the destination, deleted unless it was moved into place.
class TemporaryFile {
 public:
  // The folder descriptor is borrowed, so its owner has to outlive this object.
  TemporaryFile(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  // This also runs while an exception unwinds, when a second one leaving the destructor would end
  // the process, so a failed removal is swallowed.
  ~TemporaryFile() {
    if (!moved_) {
      try {
        platform::remove_file_at(folder_, name_);
      } catch (const std::exception&) {
      }
    }
  }
  void moved() { moved_ = true; }

 private:
  int folder_;
  std::string name_;
  bool moved_ = false;
};

// A failed write names the file the user chose, not the temporary one that
// is removed on the way out.
void copy_staged_output(CheckedOutput& staged, int target, const std::string& destination, const CancelFlag& cancel,
                        Clock::time_point deadline) {
  std::vector<std::uint8_t> buffer(kCopyPiece);
  for (std::uint64_t offset = 0; offset < staged.size;) {
    check_ffmpeg_deadline(cancel, deadline);
    // The last piece is whatever remains: 150,000 bytes go as 65,536, 65,536 and 18,928.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, staged.size - offset));
    // The size was taken at the check, so a short read means the file has shrunk since.
    if (platform::read_at(staged.file.get(), std::span(buffer).first(want), offset) != want) {
      fail("failed to fill whole buffer");
    }
    check_ffmpeg_deadline(cancel, deadline);
    try {
      platform::write_all(target, {reinterpret_cast<const char*>(buffer.data()), want});
    } catch (const platform::OsError& error) {
      fail(platform::with_reason("Could not write \"" + app::file_name(destination) + "\"", error.what()));
    }
    offset += want;
  }
  std::uint8_t extra = 0;
  // A byte at the checked size means the file is longer than what was copied.
  if (platform::read_at(staged.file.get(), std::span(&extra, 1), staged.size) != 0) {
    fail("The staged FFmpeg output grew while saving.");
  }
  staged.file.reset();
}

}  // namespace

void publish_ffmpeg_output(FfmpegJob& job) {
  const Clock::time_point deadline = Clock::now() + kPublishTime;
  check_ffmpeg_deadline(job.cancel_flag, deadline);
  if (!job.staged_output) fail("FFmpeg output is not ready.");
  CheckedOutput staged = check_ffmpeg_output(job, *job.staged_output + "/" + kOutputName, deadline);
  app::check_no_links(job.destination);
  std::string folder_path = app::parent_path(job.destination);
  if (folder_path.empty()) fail("Missing FFmpeg destination folder.");
  std::string name = app::file_name(job.destination);
  // Held from the root down: the temporary file and the move are named
  // relative to this folder, so a link swapped into the path meanwhile
  // redirects nothing.
  app::ExportDestination destination = app::hold_export_destination(platform::absolute_path(folder_path));
  int folder = destination.folder();
  std::string temporary_name;
  platform::UniqueFd temporary;
  for (int attempt = 0; !temporary; ++attempt) {
    temporary_name = ".tmp" + platform::random_alphanumeric(6);
    try {
      temporary = platform::create_new_file_at(folder, temporary_name, 0644);
    } catch (const platform::OsError& error) {
      // A taken name is tried again under another one, for 101 names at most; other errors end the
      // publish at once.
      if (error.code() != EEXIST || attempt >= 100) throw;
    }
  }
  // Made after the creation succeeded, so the guard cannot delete an entry that someone else made.
  TemporaryFile cleanup(folder, temporary_name);
  copy_staged_output(staged, temporary.get(), job.destination, job.cancel_flag, deadline);
  // The contents must reach the disk before the rename, or a crash could leave the final name on
  // incomplete data.
  platform::sync(temporary.get());
  destination.check();
  // The last point at which a cancel or the deadline can still stop the publish.
  check_ffmpeg_deadline(job.cancel_flag, deadline);
  try {
    platform::move_no_replace(folder, temporary_name, folder, name);
  } catch (const platform::OsError& error) {
    // The refusal may come with another code than EEXIST, so an entry found under the name is
    // reported the same way.
    if (error.code() == EEXIST || platform::entry_kind_at(folder, name) != platform::EntryKind::Missing) {
      fail(kDestinationExists);
    }
    throw;
  }
  // From here the temporary name is no longer this job's to delete.
  cleanup.moved();
}

}  // namespace tavrin::ffmpeg
