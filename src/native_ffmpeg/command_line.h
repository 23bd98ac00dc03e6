// The one FFmpeg run of an export: its folder and its complete argument list
// per output format. Only four numbers of the job reach the list (the two
// terms of the frame rate, the first frame number and the frame count); the
// inputs are the fixed names in the staging folder and the container goes
// to standard output.
#pragma once

#include <string>
#include <vector>

#include "native_ffmpeg/ffmpeg_job.h"

namespace tavrin::ffmpeg {

inline constexpr const char* kWhiteMatte =
    "format=rgba,split[art][matte];[matte]lutrgb=r=maxval:g=maxval:b=maxval:a=maxval[white];[white][art]overlay="
    "format=yuv420:shortest=1";

struct FfmpegCommand {
  std::string program;  // the job's executable (started from its open descriptor)
  std::string working_folder;
  std::vector<std::string> arguments;
};

FfmpegCommand build_ffmpeg_command(const FfmpegJob& job, const std::string& staging_folder);

}  // namespace tavrin::ffmpeg
