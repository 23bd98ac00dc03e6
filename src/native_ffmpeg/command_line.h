// The one FFmpeg run of an export: its folder and its complete argument list
// per output format. Only four numbers of the job reach the list (the two
// terms of the frame rate, the first frame number and the frame count); the
// inputs are the fixed names in the staging folder. The container goes to
// standard output, except Matroska: FFmpeg writes its duration and index only
// into a file it can seek in, so it writes "result.mkv" in the staging folder
// itself (never over an existing file, "-n").
#pragma once

#include <string>
#include <vector>

#include "native_ffmpeg/ffmpeg_job.h"

namespace tavrin::ffmpeg {

inline constexpr const char* kWhiteMatte =
    "format=rgba,split[art][matte];[matte]lutrgb=r=maxval:g=maxval:b=maxval:a=maxval[white];[white][art]overlay="
    "format=yuv420:shortest=1";

// The staged output in the staging folder, whoever writes it.
inline constexpr const char* kOutputName = "result.mkv";

// Whether FFmpeg writes the staged output file itself (Matroska) rather
// than to standard output.
bool ffmpeg_writes_output_file(OutputFormat format);

struct FfmpegCommand {
  std::string program;  // the job's executable (started from its open descriptor)
  std::string working_folder;
  std::vector<std::string> arguments;
};

FfmpegCommand build_ffmpeg_command(const FfmpegJob& job, const std::string& staging_folder);

}  // namespace tavrin::ffmpeg
