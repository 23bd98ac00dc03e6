// Saves a job's checked output at the destination the user chose: checked
// again, copied into a new temporary file beside the destination, flushed,
// and moved into place by a rename that never replaces. The destination
// either does not exist afterwards or holds the complete output.
#pragma once

#include "native_ffmpeg/ffmpeg_job.h"

namespace tavrin::ffmpeg {

void publish_ffmpeg_output(FfmpegJob& job);

}  // namespace tavrin::ffmpeg
