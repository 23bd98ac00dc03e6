#include "native_ffmpeg/ffmpeg_state.h"

namespace tavrin::ffmpeg {

int cancel_active_ffmpeg_job(FFmpegState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.running) return 2;
  state.running->cancel->store(true);
  if (state.closing) return 0;
  state.closing = true;
  return 1;
}

void take_active_ffmpeg_job(FFmpegState& state) {
  std::lock_guard lock(state.mutex);
  if (state.capture) {
    state.capture->closed = true;
    state.capture.reset();
  }
  state.pending.reset();  // removes its staging folders while the lock is held
  if (state.running) state.running->cancel->store(true);
}

bool is_ffmpeg_job_active(FFmpegState& state) {
  std::lock_guard lock(state.mutex);
  return state.running.has_value();
}

}  // namespace tavrin::ffmpeg
