// One bounded encode of a job: its inputs placed in a private staging
// folder under the names the command line expects, the executable proved
// unchanged and started from the descriptor that was hashed, FFmpeg's
// standard output copied into the staged "result.mkv" by a writer thread
// (Matroska: written there by FFmpeg itself), the child watched every 25 ms
// against the cancel flag and the job's deadline (60 s), and the output
// checked. On success the staging folder becomes the job's staged output; on
// failure it is removed, and FFmpeg and everything in its process group are
// gone.
#pragma once

#include "native_ffmpeg/command_line.h"
#include "native_ffmpeg/ffmpeg_job.h"

namespace tavrin::ffmpeg {

void encode_ffmpeg_job(FfmpegJob& job);

}  // namespace tavrin::ffmpeg
