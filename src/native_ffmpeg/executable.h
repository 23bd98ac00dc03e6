// The FFmpeg program the user chose: opened once, identified by the SHA-256
// digest of its content read through that same descriptor, and started from
// it, so a file swapped in between can never run. The probes ask it for its
// version and its encoder list, bounded in bytes and time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "native_ffmpeg/ffmpeg_job.h"
#include "platform/files.h"

namespace tavrin::ffmpeg {

inline constexpr const char* kNotExecutable = "Select an executable FFmpeg file.";
inline constexpr const char* kNotFFmpeg = "The selected program is not FFmpeg. Choose an FFmpeg executable.";
inline constexpr const char* kNoLibx265 =
    "The selected FFmpeg does not provide the libx265 encoder for HEVC MP4. Choose a compatible FFmpeg build or "
    "another format.";

struct OpenedExecutable {
  platform::UniqueFd file;  // read-only, the descriptor that is hashed and started
  Digest digest{};
};

// Opens the canonical path of a regular file this user may execute, without
// following a link, and hashes all of it in 64 KiB reads. Throws the
// sentence ("Select an executable FFmpeg file.", "Invalid FFmpeg executable
// size.", "FFmpeg executable changed during selection.") or the system's text.
OpenedExecutable open_ffmpeg_executable(const std::string& path);

// Reads a child's pipe to its end or until `stop` is set, keeping at most 262,145 bytes.
std::string read_pipe_capped(int fd, const std::atomic<bool>& stop);

// Runs the program with the arguments in its own folder, reading its standard
// output under the cancel flag and a 5 s deadline. Answers the exit code and
// the output (at most 262,145 bytes).
struct ProbeResult {
  int exit_code = 0;
  std::string output;
};
ProbeResult run_ffmpeg_probe(const OpenedExecutable& program, const std::string& path,
                             const std::vector<std::string>& arguments, const CancelFlag& cancel);

// "ffmpeg version …" on the first line of `-version`.
void probe_ffmpeg_version(const OpenedExecutable& program, const std::string& path, const CancelFlag& cancel);
void probe_ffmpeg_encoders(const OpenedExecutable& program, const std::string& path, const CancelFlag& cancel);
bool encoder_list_has_libx265(std::string_view list);

}  // namespace tavrin::ffmpeg
