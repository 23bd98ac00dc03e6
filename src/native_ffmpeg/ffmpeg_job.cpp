/*
 * Covers what a job needs at each stage of its life: the stop check its long steps call between
 * pieces of work, the summary sent when it is created, and the removal of its folders.
 */
#include "native_ffmpeg/ffmpeg_job.h"

#include "platform/child_process.h"
#include "shell/shell.h"

namespace tavrin::ffmpeg {

FfmpegJob::~FfmpegJob() {
  // This body runs before the members are destroyed, so folder_lock is still held during the
  // removal.
  if (staged_output) platform::remove_folder_quietly(*staged_output);
  if (capture) platform::remove_folder_quietly(capture->capture_folder);
}

void check_ffmpeg_deadline(const CancelFlag& cancel, Clock::time_point deadline) {
  if (cancel && cancel->load()) throw shell::CommandFailure(kCancelled);
  if (Clock::now() >= deadline) throw shell::CommandFailure(kTimedOut);
}

nlohmann::ordered_json write_ffmpeg_job_info(const FfmpegJob& job) {
  nlohmann::ordered_json info;
  info["id"] = job.id;
  info["frameCount"] = job.video.frameCount;
  info["width"] = job.video.width;
  info["height"] = job.video.height;
  info["audioChannels"] = job.audio ? nlohmann::ordered_json(job.audio->channels) : nlohmann::ordered_json(nullptr);
  info["format"] = format_info(job.format).name;
  return info;
}

}  // namespace tavrin::ffmpeg
