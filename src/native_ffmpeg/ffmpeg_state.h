// The one FFmpeg export of the whole program: an optional pending job, an
// optional capture owner, the running encode's control and a closing flag,
// all behind one lock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tavrin::ffmpeg {

// A chosen export not yet encoded; dropping it removes its staging folders.
struct PendingJob {
  std::string id;
  std::function<void()> remove_staging;  // run once when the job is dropped
  ~PendingJob() {
    if (remove_staging) remove_staging();
  }
};

struct CaptureOwner {
  std::string id;
  bool closed = false;
};

struct RunningEncode {
  std::string id;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

struct FFmpegState {
  std::mutex mutex;
  std::unique_ptr<PendingJob> pending;
  std::optional<CaptureOwner> capture;
  std::optional<RunningEncode> running;
  bool closing = false;
};

// 1: an encode was running and closing starts now; 0: already closing; 2: no encode.
int cancel_active_ffmpeg_job(FFmpegState& state);
// Marks the capture owner closed, drops the pending job and cancels a running encode.
void take_active_ffmpeg_job(FFmpegState& state);
bool is_ffmpeg_job_active(FFmpegState& state);

}  // namespace tavrin::ffmpeg
