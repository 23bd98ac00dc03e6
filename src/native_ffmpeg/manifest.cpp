#include "native_ffmpeg/manifest.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

namespace tavrin::ffmpeg {
namespace {

constexpr std::array<FormatInfo, 5> kFormats = {{
    {"matroska", "mkv", "Save lossless Matroska video", "Tavrin video.mkv", "Matroska video"},
    {"quickTime", "mov", "Save QuickTime MOV video", "Tavrin video.mov", "QuickTime MOV video"},
    {"avi", "avi", "Save lossless AVI video", "Tavrin video.avi", "AVI video"},
    {"mpeg", "mpg", "Save MPEG-2 video", "Tavrin video.mpg", "MPEG-2 video"},
    {"hevc", "mp4", "Save HEVC MP4 video", "Tavrin video.mp4", "HEVC MP4 video"},
}};

constexpr std::uint32_t kMaxPositive = 2'147'483'647;
constexpr std::size_t kManifestDepth = 128;

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::number_integer: return "a negative integer";
    case Json::value_t::number_unsigned: return "the integer " + value.dump();
    case Json::value_t::number_float: return "a number with a fraction or exponent";
    case Json::value_t::array: return "an array";
    default: return "an object";
  }
}

template <typename T>
T read_unsigned(const Json& value, const char* key, const char* width) {
  if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    throw ReadError("invalid type for `" + std::string(key) + "`: " + describe(value) + ", expected " + width);
  }
  std::uint64_t number = value.get<std::uint64_t>();
  if (number > std::numeric_limits<T>::max()) {
    throw ReadError("invalid value for `" + std::string(key) + "`: " + value.dump() + ", expected " + width);
  }
  return static_cast<T>(number);
}

std::uint32_t read_u32(const Json& value, const char* key) {
  return read_unsigned<std::uint32_t>(value, key, "an unsigned 32-bit integer");
}
std::uint64_t read_u64(const Json& value, const char* key) {
  return read_unsigned<std::uint64_t>(value, key, "an unsigned 64-bit integer");
}

std::string read_text(const Json& value, const char* key) {
  if (!value.is_string()) throw ReadError("invalid type for `" + std::string(key) + "`: " + describe(value) + ", expected a string");
  return value.get<std::string>();
}

// One record: an object whose listed keys are read and others skipped, or an
// array of exactly its values in the listed order. `optional_keys` may be missing.
struct Field {
  const char* key;
  std::function<void(const Json&)> read;
  bool optional = false;
};

void read_record(const Json& value, const char* record, const std::vector<Field>& fields) {
  if (value.is_array()) {
    if (value.size() != fields.size()) {
      throw ReadError("invalid length " + std::to_string(value.size()) + ", expected " + record + " with " +
                      std::to_string(fields.size()) + " elements");
    }
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i].read(value[i]);
    return;
  }
  if (!value.is_object()) throw ReadError("invalid type: " + describe(value) + ", expected " + record);
  for (const auto& field : fields) {
    auto it = value.find(field.key);
    if (it == value.end()) {
      if (field.optional) continue;
      throw ReadError(std::string("missing field `") + field.key + "`");
    }
    field.read(*it);
  }
}

// Refuses a key given twice in one object while the text is parsed.
struct DuplicateKeys {
  std::vector<std::set<std::string>> open;
  bool operator()(int depth, Json::parse_event_t event, Json& parsed) {
    (void)depth;
    switch (event) {
      case Json::parse_event_t::object_start: open.emplace_back(); break;
      case Json::parse_event_t::object_end: open.pop_back(); break;
      case Json::parse_event_t::key: {
        std::string key = parsed.get<std::string>();
        if (!open.back().insert(key).second) throw ReadError("duplicate field `" + key + "`");
        break;
      }
      default: break;
    }
    return true;
  }
};

std::size_t nesting_of(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

bool is_rate(const FrameRate& rate, std::uint64_t num, std::uint64_t den) {
  return std::uint64_t{rate.numerator} * den == std::uint64_t{rate.denominator} * num;
}

}  // namespace

const FormatInfo& format_info(OutputFormat format) { return kFormats[static_cast<std::size_t>(format)]; }

OutputFormat read_output_format(const Json& value) {
  if (value.is_string()) {
    std::string name = value.get<std::string>();
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
      if (kFormats[i].name == name) return static_cast<OutputFormat>(i);
    }
    throw ReadError("unknown variant `" + name + "`, expected one of `matroska`, `quickTime`, `avi`, `mpeg`, `hevc`");
  }
  throw ReadError("invalid type: " + describe(value) + ", expected one of `matroska`, `quickTime`, `avi`, `mpeg`, `hevc`");
}

OutputFormat read_optional_output_format(const Json* value) {
  if (!value || value->is_null()) return OutputFormat::Matroska;
  return read_output_format(*value);
}

FrameRate read_frame_rate_value(const Json& value) {
  FrameRate rate;
  read_record(value, "struct FrameRate",
              {{"numerator", [&](const Json& v) { rate.numerator = read_u32(v, "numerator"); }},
               {"denominator", [&](const Json& v) { rate.denominator = read_u32(v, "denominator"); }}});
  return rate;
}

Video read_video_value(const Json& value) {
  Video video;
  read_record(value, "struct Video",
              {{"pattern", [&](const Json& v) { video.pattern = read_text(v, "pattern"); }},
               {"firstNumber", [&](const Json& v) { video.firstNumber = read_u32(v, "firstNumber"); }},
               {"frameCount", [&](const Json& v) { video.frameCount = read_u32(v, "frameCount"); }},
               {"width", [&](const Json& v) { video.width = read_u32(v, "width"); }},
               {"height", [&](const Json& v) { video.height = read_u32(v, "height"); }},
               {"frameRate", [&](const Json& v) { video.frameRate = read_frame_rate_value(v); }},
               {"buttons", [&](const Json& v) { video.buttons = read_text(v, "buttons"); }}});
  return video;
}

Audio read_audio_value(const Json& value) {
  Audio audio;
  read_record(value, "struct Audio",
              {{"file", [&](const Json& v) { audio.file = read_text(v, "file"); }},
               {"format", [&](const Json& v) { audio.format = read_text(v, "format"); }},
               {"sampleRate", [&](const Json& v) { audio.sampleRate = read_u32(v, "sampleRate"); }},
               {"start", [&](const Json& v) { audio.start = read_u64(v, "start"); }},
               {"end", [&](const Json& v) { audio.end = read_u64(v, "end"); }},
               {"frames", [&](const Json& v) { audio.frames = read_u64(v, "frames"); }},
               {"channels", [&](const Json& v) {
                  audio.channels = read_unsigned<std::uint16_t>(v, "channels", "an unsigned 16-bit integer");
                }}});
  return audio;
}

std::optional<Audio> read_optional_audio_value(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return read_audio_value(value);
}

Manifest read_ffmpeg_manifest(std::string_view bytes) {
  if (nesting_of(bytes) > kManifestDepth) throw ReadError("recursion limit exceeded");
  // The parser would skip a byte-order mark; the file format has none.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") throw ReadError("expected value at line 1 column 1");
  Json parsed;
  try {
    parsed = Json::parse(bytes.begin(), bytes.end(), DuplicateKeys{});
  } catch (const Json::parse_error& error) {
    std::string text = error.what();
    auto at = text.find("] ");
    throw ReadError(at == std::string::npos ? text : text.substr(at + 2));
  }
  Manifest manifest;
  read_record(parsed, "struct Manifest",
              {{"version", [&](const Json& v) { manifest.version = read_u32(v, "version"); }},
               {"kind", [&](const Json& v) { manifest.kind = read_text(v, "kind"); }},
               {"video", [&](const Json& v) { manifest.video = read_video_value(v); }},
               {"audio", [&](const Json& v) { manifest.audio = read_optional_audio_value(v); }, true}});
  return manifest;
}

void check_manifest_video(const Video& video) {
  const FrameRate& rate = video.frameRate;
  bool ok = video.pattern == "frame-%06d.png" && video.buttons == "Up" && video.firstNumber >= 1 &&
            video.frameCount >= 1 && video.frameCount <= 65'532 && video.width >= 1 && video.width <= 16'384 &&
            video.height >= 1 && video.height <= 16'384 && rate.numerator >= 1 && rate.numerator <= kMaxPositive &&
            rate.denominator >= 1 && rate.denominator <= kMaxPositive &&
            std::uint64_t{video.firstNumber} + video.frameCount - 1 <= kMaxPositive &&
            std::uint64_t{video.width} * video.height <= 67'108'864;
  if (!ok) throw ReadError(kInvalidManifest);
}

void check_mixed_wav_metadata(const Audio& audio, const Video& video) {
  double fps = static_cast<double>(video.frameRate.numerator) / video.frameRate.denominator;
  double expected_start = std::round(static_cast<double>(video.firstNumber - 1) * 48'000.0 / fps);
  double expected_end =
      std::round(static_cast<double>(std::uint64_t{video.firstNumber} - 1 + video.frameCount) * 48'000.0 / fps);
  auto as_u64 = [](double value) { return value <= 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(value); };
  bool ok = audio.file == "audio.wav" && (audio.format == "pcm_s16le" || audio.format == "pcm-s16le") &&
            audio.sampleRate == 48'000 && (audio.channels == 1 || audio.channels == 2) &&
            expected_end <= 9'007'199'254'740'991.0 && audio.end >= audio.start &&
            audio.start == as_u64(expected_start) && audio.end == as_u64(expected_end) &&
            audio.frames == audio.end - audio.start && audio.frames != 0 &&
            audio.frames <= 67'108'820 / (2 * std::uint64_t{audio.channels});
  if (!ok) throw ReadError(kInvalidAudio);
}

void check_output_format_rules(OutputFormat format, const Video& video) {
  if (format == OutputFormat::Mpeg) {
    if (video.width % 2 || video.height % 2 || video.width > 16'382 || video.height > 16'382) {
      throw ReadError(
          "MPEG-2 requires even output dimensions below 16,384 pixels per side. Change the export scale or choose "
          "another format.");
    }
    const FrameRate& r = video.frameRate;
    bool standard = is_rate(r, 24'000, 1'001) || is_rate(r, 24, 1) || is_rate(r, 25, 1) || is_rate(r, 30'000, 1'001) ||
                    is_rate(r, 30, 1) || is_rate(r, 50, 1) || is_rate(r, 60'000, 1'001) || is_rate(r, 60, 1);
    if (!standard) {
      throw ReadError(
          "MPEG-2 needs 24, 25, 30, 50 or 60 fps, or an exact NTSC rate. Choose a supported frame rate or another "
          "format.");
    }
  } else if (format == OutputFormat::Hevc) {
    if (video.width % 2 || video.height % 2 || video.width < 16 || video.height < 16) {
      throw ReadError(
          "HEVC MP4 needs even dimensions of at least 16 × 16 pixels. Change the export scale or choose another "
          "format.");
    }
  }
}

std::string frame_file_name(std::uint64_t number) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(number));
  return name;
}

}  // namespace tavrin::ffmpeg
