// The records that describe an FFmpeg export's inputs: the frame sequence
// (`Video`), its exact rate (`FrameRate`), the one mixed sound track
// (`Audio`) and the bundle file "ffmpeg.json" (`Manifest`), with their JSON
// readers and the value rules every export passes before a job exists, plus
// the output formats and what each adds to those rules.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavrin::ffmpeg {

using Json = nlohmann::json;

inline constexpr const char* kInvalidManifest = "Invalid Tavrin FFmpeg input manifest.";
inline constexpr const char* kInvalidAudio = "Invalid mixed WAV metadata or sample range.";
inline constexpr const char* kManifestTooLarge = "FFmpeg manifest is too large.";
inline constexpr std::size_t kManifestLimit = 262'144;

// A value that could not be read as its record; the text names the field and what was expected.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FrameRate {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;
};

struct Video {
  std::string pattern;
  std::uint32_t firstNumber = 0;
  std::uint32_t frameCount = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  FrameRate frameRate;
  std::string buttons;
};

struct Audio {
  std::string file;
  std::string format;
  std::uint32_t sampleRate = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t frames = 0;
  std::uint16_t channels = 0;
  // Bytes of the canonical WAV file: its 44-byte header and the 16-bit samples.
  std::uint64_t wav_bytes() const { return 44 + frames * channels * 2; }
};

struct Manifest {
  std::uint32_t version = 0;
  std::string kind;
  Video video;
  std::optional<Audio> audio;
};

enum class OutputFormat { Matroska, QuickTime, Avi, Mpeg, Hevc };

struct FormatInfo {
  std::string_view name;       // wire name
  std::string_view extension;  // of the destination file
  std::string_view dialog_title;
  std::string_view default_name;
  std::string_view filter_name;
};

const FormatInfo& format_info(OutputFormat format);
// Reads a wire name; anything else fails with the list of the five names.
OutputFormat read_output_format(const Json& value);
// Absent or null means Matroska.
OutputFormat read_optional_output_format(const Json* value);

Video read_video_value(const Json& value);
FrameRate read_frame_rate_value(const Json& value);
Audio read_audio_value(const Json& value);
// An `Audio`, or none for null.
std::optional<Audio> read_optional_audio_value(const Json& value);

// Parses the bytes of "ffmpeg.json": one JSON value nested at most 128
// levels, no key twice in one object, only white space after it. A fault
// names the file and its line and column ("ffmpeg.json is not valid JSON
// (line 3, column 3).") or the field ("… The field "video.frameCount" is missing.").
Manifest read_ffmpeg_manifest(std::string_view bytes);

// The value rules; each throws its one sentence.
void check_manifest_video(const Video& video);
void check_mixed_wav_metadata(const Audio& audio, const Video& video);
void check_output_format_rules(OutputFormat format, const Video& video);

// The frame file name for a number: "frame-" and at least six digits.
std::string frame_file_name(std::uint64_t number);

}  // namespace tavrin::ffmpeg
