// The one FFmpeg export of the whole program: the pending job, the claim of
// a set-up in progress, the running encode's or publish's id and cancel
// flag, and the closing flag, all behind one lock. The commands that move a
// job through it and the main window's hooks live here; they take plain
// values and answer JSON or throw one message.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "native_ffmpeg/ffmpeg_job.h"
#include "shell/shell.h"

namespace tavrin::ffmpeg {

inline constexpr const char* kPoisoned = "poisoned lock: another task failed inside";
inline constexpr const char* kAlreadyOwned = "An FFmpeg export already owns this window.";

struct FFmpegState {
  std::mutex mutex;
  bool broken = false;  // a thread failed unexpectedly while holding the lock
  JobPtr pending_job;
  CancelFlag claim;
  std::string running_id;
  CancelFlag running_cancel;
  bool closing = false;
};

// Runs `work` under the lock; a broken state refuses with the poisoned-lock
// message, and a fault that is not a message marks the state broken.
template <typename F>
auto with_ffmpeg_lock(FFmpegState& state, F work) -> decltype(work()) {
  std::lock_guard lock(state.mutex);
  if (state.broken) throw shell::CommandFailure(kPoisoned);
  try {
    return work();
  } catch (const std::runtime_error&) {
    throw;
  } catch (...) {
    state.broken = true;
    throw;
  }
}

// A new capture's plan: its frames and its sound, if any.
struct CapturePlan {
  Video video;
  std::optional<Audio> audio;
};

// The set-up body behind both choose commands: answers the new job, none
// when the user closed a dialog, or throws its message.
using ChooseJob = std::function<JobPtr(const CancelFlag& cancel)>;

// `ffmpeg_choose` and `ffmpeg_choose_capture` after their caller check:
// claims the state, runs the set-up and stores its job. Answers the job's
// information or null.
shell::Json claim_window_for_export(FFmpegState& state, const ChooseJob& choose);

// The UUID text of an "id" argument, lower-cased; throws the reader's message.
std::string read_job_id(const std::string& text);

shell::Json run_ffmpeg_encode_command(FFmpegState& state, const std::string& id);
shell::Json run_ffmpeg_publish_command(FFmpegState& state, const std::string& id);
shell::Json run_ffmpeg_cancel_command(FFmpegState& state, const std::string& id);

// Desktop capture: the request headers and the raw body (null for a JSON call).
shell::Json run_ffmpeg_push_frame(FFmpegState& state, const shell::Headers& headers, const shell::Bytes* body);
shell::Json run_ffmpeg_push_audio(FFmpegState& state, const shell::Headers& headers, const shell::Bytes* body);

// 2: nothing runs (the close proceeds); 1: the running work was told to stop
// and the close is held until it has; 0: it was already told (still held).
int cancel_active_ffmpeg_job(FFmpegState& state);
// The close that `cancel_active_ffmpeg_job` held was vetoed (the user kept
// the window): new exports are possible again.
void clear_ffmpeg_closing(FFmpegState& state);
// The main window was destroyed: takes the claim, drops the pending job and
// stops a running encode or publish.
void take_active_ffmpeg_job(FFmpegState& state);
bool is_ffmpeg_job_active(FFmpegState& state);

}  // namespace tavrin::ffmpeg
