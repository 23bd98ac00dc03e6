/*
 * Builds an export job step by step from the user's dialog answers, and hands it out only once
 * every check has passed. The inputs come from a manifest file or from a capture plan, and both go
 * through the same value rules, so the job's video and audio have met the same limits either way.
 * The executable is then opened, digested and probed, and the destination is looked up last. A
 * closed dialog returns null and a failed check throws; on both ways out a guard removes the
 * capture folder.
 */
#include "native_ffmpeg/job_setup.h"

#include <cctype>

#include "main/project_paths.h"
#include "native_ffmpeg/executable.h"
#include "native_ffmpeg/work_folder.h"
#include "platform/child_process.h"
#include "platform/files.h"

namespace tavrin::ffmpeg {
namespace {

using shell::fail;

// Compares the text after the last dot and lower-cases only the path's side, so `extension` must
// be passed in lower case. "clip.MKV" has 8 characters with the dot at 4, which leaves 3 to
// compare with "mkv".
bool has_extension(const std::string& path, std::string_view extension) {
  std::string name = app::file_name(path);
  auto dot = name.find_last_of('.');
  if (dot == std::string::npos || name.size() - dot - 1 != extension.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[dot + 1 + i])) != extension[i]) return false;
  }
  return true;
}

// A capture folder that goes unless the job takes it.
struct CaptureFolder {
  WorkFolder folder;
  // An empty path means that no folder was made or that the job has taken it over.
  ~CaptureFolder() {
    if (!folder.path.empty()) platform::remove_folder_quietly(folder.path);
  }
};

}  // namespace

Manifest read_manifest_file(const std::string& path, OutputFormat format) {
  app::check_no_links(path);
  std::string bytes;
  {
    auto any = platform::try_open_any(path);
    if (!any) throw platform::OsError(ENOENT);
    if (!platform::is_regular(any->get())) throw platform::OsError(EISDIR);
    // Reopened from the descriptor and not from the path, so the file whose kind was tested is the
    // one that is read.
    platform::UniqueFd file = platform::reopen_for_reading(any->get());
    // One byte past the limit is enough to tell a file of exactly 262,144 bytes, which is
    // accepted, from a longer one.
    bytes = platform::read_up_to(file.get(), kManifestLimit + 1);
  }
  if (bytes.size() > kManifestLimit) fail(kManifestTooLarge);
  Manifest manifest = read_ffmpeg_manifest(bytes);
  if (manifest.version != 1 || manifest.kind != "tavrin-ffmpeg-inputs") fail(kInvalidManifest);
  // The video goes first because the sound check divides by its frame rate and subtracts one from
  // its first number.
  check_manifest_video(manifest.video);
  if (manifest.audio) check_mixed_wav_metadata(*manifest.audio, manifest.video);
  check_output_format_rules(format, manifest.video);
  return manifest;
}

JobPtr choose_ffmpeg_job(shell::Shell& shell, const std::string& window, OutputFormat format,
                         const std::optional<CapturePlan>& plan, const CancelFlag& cancel) {
  auto job = std::make_unique<FfmpegJob>();
  job->format = format;
  // Lives until the function returns, so each early return or throw below also removes the folder.
  CaptureFolder capture_folder;
  if (plan) {
    check_manifest_video(plan->video);
    check_output_format_rules(format, plan->video);
    if (plan->audio) check_mixed_wav_metadata(*plan->audio, plan->video);
    capture_folder.folder = create_work_folder();
    job->input_folder = capture_folder.folder.path;
    job->video = plan->video;
    job->audio = plan->audio;
  } else {
    shell::DialogOptions open;
    open.title = "Choose the extracted ffmpeg.json";
    open.window_label = window;
    open.filters = {{"Tavrin FFmpeg manifest", "*.json"}};
    auto chosen = shell.pick_file(open);
    if (!chosen) return nullptr;
    Manifest manifest = read_manifest_file(*chosen, format);
    job->input_folder = app::parent_path(*chosen);
    if (job->input_folder.empty()) fail("Missing input folder.");
    job->video = manifest.video;
    job->audio = manifest.audio;
  }

  shell::DialogOptions executable_dialog;
  executable_dialog.title = "Choose your FFmpeg executable";
  executable_dialog.window_label = window;
  auto executable = shell.pick_file(executable_dialog);
  if (!executable) return nullptr;
  app::check_no_links(*executable);
  job->executable = platform::canonical_path(*executable);
  OpenedExecutable program = open_ffmpeg_executable(job->executable);
  job->executable_digest = program.digest;
  probe_ffmpeg_version(program, job->executable, cancel);
  if (format == OutputFormat::Hevc) probe_ffmpeg_encoders(program, job->executable, cancel);
  // The deadline lies five seconds ahead of now, so this call is about the cancel flag and not
  // about time already spent.
  check_ffmpeg_deadline(cancel, Clock::now() + std::chrono::seconds(5));

  const FormatInfo& info = format_info(format);
  shell::DialogOptions save;
  save.title = info.dialog_title;
  save.window_label = window;
  save.default_name = std::string(info.default_name);
  save.filters = {{std::string(info.filter_name), "*." + std::string(info.extension)}};
  save.confirm_overwrite = false;  // an existing file is refused below, never replaced
  auto destination = shell.save_file(save);
  if (!destination) return nullptr;
  if (!has_extension(*destination, info.extension)) {
    fail("Choose a destination with a ." + std::string(info.extension) + " extension.");
  }
  app::check_no_links(*destination);
  bool exists = false;
  try {
    exists = platform::entry_kind(*destination) != platform::EntryKind::Missing;
  } catch (const platform::OsError&) {
    // What cannot be looked at counts as free; the publish never replaces.
  }
  if (exists) fail("Choose a new file name. Existing files are preserved.");
  job->destination = *destination;
  job->id = platform::random_uuid();
  job->cancel_flag = cancel;
  // The hand-over waits until the checks are done. The path is copied into the record before it is
  // cleared, and the clearing is what keeps the guard from deleting a folder the job now owns.
  if (plan) {
    job->capture = CaptureRecord{0, capture_folder.folder.path, 0, false};
    job->folder_lock = std::move(capture_folder.folder.lock);
    capture_folder.folder.path.clear();
  }
  return job;
}

}  // namespace tavrin::ffmpeg
