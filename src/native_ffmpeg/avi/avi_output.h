// FFmpeg's AVI written to a pipe carries placeholders where sizes and counts
// belong and no index. The completion pass checks that the staged file is
// exactly the streamed AVI the job asked for, appends the "idx1" index and
// fills in the sizes, counts and the index flag in place; the strict check
// accepts only a complete AVI whose index follows the movie data and ends
// the file.
#pragma once

#include <cstdint>
#include <string>

#include "native_ffmpeg/ffmpeg_job.h"

namespace tavrin::ffmpeg {

inline constexpr const char* kInvalidAvi = "FFmpeg returned invalid or incomplete AVI output.";
inline constexpr const char* kAviIndexBudget = "AVI index exceeds the FFmpeg output byte budget.";

void check_avi_output(const std::string& path, const FfmpegJob& job, Clock::time_point deadline);
void verify_avi_output(int file, std::uint64_t length, const FfmpegJob& job, Clock::time_point deadline);

}  // namespace tavrin::ffmpeg
