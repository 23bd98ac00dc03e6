// The check of what FFmpeg wrote: the staged output's size, then the shape
// its format must have (the Matroska header, the fragmented MOV/MP4 box
// sequence, 2048-byte MPEG-2 packs, the completed AVI). Answers the checked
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

void check_mp4_output(const FfmpegJob& job, int file, std::uint64_t size, Clock::time_point deadline);
void check_mpeg_ps_output(bool with_sound, const CancelFlag& cancel, int file, std::uint64_t size,
                          Clock::time_point deadline);

}  // namespace tavrin::ffmpeg
