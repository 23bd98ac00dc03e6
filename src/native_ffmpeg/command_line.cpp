/*
 * Turns a job into the FFmpeg program, its working folder and its arguments. Inputs are bare file
 * names, so the command has to run in the staging folder returned with it. Order matters: global
 * and input options come first, then the stream maps, and the format's codec and destination last.
 */
#include "native_ffmpeg/command_line.h"

namespace tavrin::ffmpeg {

// Must agree with the switch below, where Matroska names a file and the other formats write to
// standard output.
bool ffmpeg_writes_output_file(OutputFormat format) { return format == OutputFormat::Matroska; }

FfmpegCommand build_ffmpeg_command(const FfmpegJob& job, const std::string& staging_folder) {
  const Video& video = job.video;
  // The frame rate is passed as a fraction, so 30000/1001 stays exact; -n refuses to overwrite an
  // existing output.
  std::vector<std::string> a = {"-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-xerror", "-n",
                                "-protocol_whitelist", "file,pipe", "-framerate",
                                std::to_string(video.frameRate.numerator) + "/" + std::to_string(video.frameRate.denominator),
                                "-pattern_type", "sequence", "-start_number", std::to_string(video.firstNumber),
                                "-start_number_range", "1", "-i", "frame-%06d.png"};
  auto add = [&](std::initializer_list<std::string> more) { a.insert(a.end(), more); };
  // Has to be the second input, as the maps below address the sound as 1:a:0.
  if (job.audio) add({"-protocol_whitelist", "file,pipe", "-i", "audio.wav"});
  add({"-map", "0:v:0"});
  if (job.audio && job.format == OutputFormat::Hevc) {
    // MP4 carries PCM only in recent FFmpeg releases; AAC plays everywhere MP4 does.
    add({"-map", "1:a:0", "-c:a", "aac", "-b:a", "320k"});
  } else if (job.audio) {
    add({"-map", "1:a:0", "-c:a", job.format == OutputFormat::Mpeg ? "pcm_dvd" : "pcm_s16le"});
  } else {
    // A silent job limits the output by frame count.
    add({"-frames:v", std::to_string(video.frameCount)});
  }
  switch (job.format) {
    case OutputFormat::Matroska:
      add({"-c:v", "ffv1", "-pix_fmt", "bgra", "-f", "matroska", kOutputName});
      break;
    case OutputFormat::QuickTime:
      // A pipe cannot be rewound to complete a header, so the file is written in fragments behind
      // an empty one.
      add({"-c:v", "qtrle", "-pix_fmt", "argb", "-movflags", "+frag_keyframe+empty_moov", "-f", "mov", "pipe:1"});
      break;
    case OutputFormat::Avi:
      // A group size of 1 makes each frame a key frame, which is how the AVI index marks them.
      add({"-c:v", "ffv1", "-pix_fmt", "bgra", "-g", "1", "-f", "avi", "pipe:1"});
      break;
    case OutputFormat::Mpeg:
      // yuv420p has no alpha channel, so a filter deals with transparency before encoding.
      add({"-vf", kWhiteMatte, "-c:v", "mpeg2video", "-pix_fmt", "yuv420p", "-q:v", "2", "-bf", "0", "-fps_mode",
           "passthrough", "-packetsize", "2048", "-f", "vob", "pipe:1"});
      break;
    case OutputFormat::Hevc:
      add({"-vf", kWhiteMatte, "-c:v", "libx265", "-pix_fmt", "yuv420p", "-preset", "fast", "-crf", "18", "-bf", "0",
           "-x265-params", "log-level=error", "-tag:v", "hvc1", "-fps_mode", "passthrough", "-movflags",
           "+frag_keyframe+delay_moov", "-use_editlist", "1", "-brand", "isom", "-f", "mp4", "pipe:1"});
      break;
  }
  return {job.executable, staging_folder, std::move(a)};
}

}  // namespace tavrin::ffmpeg
