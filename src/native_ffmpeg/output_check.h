// The check of what FFmpeg wrote: the staged output's size, then the shape
// its format must have (the Matroska elements to the end of the file with a
// duration that fits the job, the fragmented MOV/MP4 box sequence, 2048-byte
// MPEG-2 packs, the completed AVI). Answers the checked
// file open at its start, so the publish copies from the very handle checked.
#pragma once

#include <cstdint>
#include <string>

#include "native_ffmpeg/ffmpeg_job.h"
#include "platform/files.h"

namespace tavrin::ffmpeg {

struct CheckedOutput {
  platform::UniqueFd file;
  std::uint64_t size = 0;
};

CheckedOutput check_ffmpeg_output(const FfmpegJob& job, const std::string& path, Clock::time_point deadline);

// Walks the EBML header (its document type must be "matroska") and the
// Segment's top-level elements to the end of the file, refusing any element
// that runs past its parent or the file; the Segment's Info must give a
// duration within one frame of the job's frame count at its frame rate.
void check_matroska_output(const FfmpegJob& job, int file, std::uint64_t size, Clock::time_point deadline);
void check_mp4_output(const FfmpegJob& job, int file, std::uint64_t size, Clock::time_point deadline);
void check_mpeg_ps_output(bool with_sound, const CancelFlag& cancel, int file, std::uint64_t size,
                          Clock::time_point deadline);

}  // namespace tavrin::ffmpeg
