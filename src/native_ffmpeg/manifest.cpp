/*
 * Turns JSON into typed records and, as a separate stage, tests their values against the export's
 * limits. Each record is described by a table of keys and small readers; `read_record` walks that
 * table, and the readers fill a local struct and pass a dotted path down for messages. A
 * manifest's text is tested for depth and a byte-order mark before parsing, for repeated keys
 * during it, and for missing or mistyped fields after it. The check functions then work on typed
 * values alone, and `check_manifest_video` has to pass before `check_mixed_wav_metadata`, whose
 * arithmetic depends on it.
 */
#include "native_ffmpeg/manifest.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

#include "shell/json_faults.h"

namespace tavrin::ffmpeg {
namespace {

// The rows follow the order of `OutputFormat`: `format_info` uses the enumerator as an index and
// `read_output_format` casts an index back. A new format needs the same position in both, and its
// name in the two error texts.
constexpr std::array<FormatInfo, 5> kFormats = {{
    {"matroska", "mkv", "Save lossless Matroska video", "Tavrin video.mkv", "Matroska video"},
    {"quickTime", "mov", "Save QuickTime MOV video", "Tavrin video.mov", "QuickTime MOV video"},
    {"avi", "avi", "Save lossless AVI video", "Tavrin video.avi", "AVI video"},
    {"mpeg", "mpg", "Save MPEG-2 video", "Tavrin video.mpg", "MPEG-2 video"},
    {"hevc", "mp4", "Save HEVC MP4 video", "Tavrin video.mp4", "HEVC MP4 video"},
}};

// The largest signed 32-bit number; it caps both halves of the frame rate and the number of the
// last frame.
constexpr std::uint32_t kMaxPositive = 2'147'483'647;
constexpr std::size_t kManifestDepth = 128;

// A field's name for the person who wrote the file: its path from the
// record that was read, "video.frameRate.numerator".
std::string field_name(const std::string& where, const char* key) { return where.empty() ? key : where + "." + key; }

[[noreturn]] void must_be(const std::string& field, const std::string& expected, const Json& value) {
  throw ReadError("The field \"" + field + "\" must be " + expected + ", not " + shell::json_value_kind(value) + ".");
}

template <typename T>
T read_unsigned(const Json& value, const std::string& field, const char* range) {
  // The parser stores a non-negative whole number as unsigned, but a value built in code may be
  // signed, so both kinds are taken. A number written with a fraction is refused, even 30.0.
  bool whole = value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
  // The comparison is made in 64 bits before the cast, so 65,536 for a 16-bit field throws and
  // does not wrap to 0. A value that is not whole stops at the first test and is never converted.
  if (!whole || value.get<std::uint64_t>() > std::numeric_limits<T>::max()) {
    must_be(field, std::string("a whole number from 0 to ") + range, value);
  }
  return static_cast<T>(value.get<std::uint64_t>());
}

std::uint32_t read_u32(const Json& value, const std::string& field) {
  return read_unsigned<std::uint32_t>(value, field, "4,294,967,295");
}
std::uint64_t read_u64(const Json& value, const std::string& field) {
  return read_unsigned<std::uint64_t>(value, field, "18,446,744,073,709,551,615");
}

std::string read_text(const Json& value, const std::string& field) {
  if (!value.is_string()) must_be(field, "a text", value);
  return value.get<std::string>();
}

// One record: an object whose listed keys are read and others skipped, or an
// array of exactly its values in the listed order. `optional` keys may be
// missing. Each reader receives its value and the field's name.
struct Field {
  const char* key;
  std::function<void(const Json&, const std::string&)> read;
  // Counts for objects only. An array must still have a slot for the field, so a manifest in array
  // form without sound ends in null.
  bool optional = false;
};

// Walks the table and not the JSON, so unknown object keys are passed over and the first fault
// reported is the first in table order. That order is also the array layout: [30000, 1001] read as
// a frame rate gives numerator 30000 and denominator 1001, and swapping two rows would swap their
// meaning.
void read_record(const Json& value, const std::string& where, const std::vector<Field>& fields) {
  std::string record = where.empty() ? "The manifest" : "The field \"" + where + "\"";
  if (value.is_array()) {
    if (value.size() != fields.size()) {
      throw ReadError(record + " must list its " + std::to_string(fields.size()) + " values, not " +
                      std::to_string(value.size()) + ".");
    }
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i].read(value[i], field_name(where, fields[i].key));
    return;
  }
  if (!value.is_object()) throw ReadError(record + " must be an object, not " + shell::json_value_kind(value) + ".");
  for (const auto& field : fields) {
    auto it = value.find(field.key);
    if (it == value.end()) {
      if (field.optional) continue;
      throw ReadError("The field \"" + field_name(where, field.key) + "\" is missing.");
    }
    field.read(*it, field_name(where, field.key));
  }
}

// Refuses a key given twice in one object while the text is parsed, naming
// it by its path.
struct DuplicateKeys {
  // The state of one object still being parsed: the keys met so far and the one whose value is
  // being read.
  struct Open {
    std::set<std::string> keys;
    std::string current;
  };
  // Outermost object first. Joining each `current` gives the path, so a second "width" inside
  // "video" is reported as "video.width". Arrays add no part of their own.
  std::vector<Open> open;
  bool operator()(int depth, Json::parse_event_t event, Json& parsed) {
    (void)depth;
    switch (event) {
      case Json::parse_event_t::object_start: open.emplace_back(); break;
      case Json::parse_event_t::object_end: open.pop_back(); break;
      case Json::parse_event_t::key: {
        std::string key = parsed.get<std::string>();
        // Set before the insertion is tested, so that the path in the message ends with the
        // repeated key.
        open.back().current = key;
        if (!open.back().keys.insert(key).second) {
          std::string path;
          for (const auto& object : open) path += (path.empty() ? "" : ".") + object.current;
          throw ReadError("The field \"" + path + "\" is given twice.");
        }
        break;
      }
      default: break;
    }
    // A false answer would make the parser drop the value; a repeated key stops the parse by
    // throwing instead.
    return true;
  }
};

// Counts open brackets in the raw text without judging its syntax, which is left to the parser.
// Brackets inside strings do not count, and a quote after a backslash does not end the string.
// [{"a":[]}] gives 3, and a stray closing bracket leaves the depth at 0.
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
  // Cross-multiplying in 64 bits compares the fractions exactly and without reducing them: 60/2
  // equals 30/1 because 60 × 1 = 2 × 30.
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
  throw ReadError("invalid type: " + shell::json_value_kind(value) + ", expected one of `matroska`, `quickTime`, `avi`, `mpeg`, `hevc`");
}

OutputFormat read_optional_output_format(const Json* value) {
  if (!value || value->is_null()) return OutputFormat::Matroska;
  return read_output_format(*value);
}

namespace {

// The readers write to the local record by reference, which holds because `read_record` runs them
// before it returns and keeps none of them.
FrameRate read_frame_rate_at(const Json& value, const std::string& where) {
  FrameRate rate;
  read_record(value, where,
              {{"numerator", [&](const Json& v, const std::string& f) { rate.numerator = read_u32(v, f); }},
               {"denominator", [&](const Json& v, const std::string& f) { rate.denominator = read_u32(v, f); }}});
  return rate;
}

Video read_video_at(const Json& value, const std::string& where) {
  Video video;
  read_record(value, where,
              {{"pattern", [&](const Json& v, const std::string& f) { video.pattern = read_text(v, f); }},
               {"firstNumber", [&](const Json& v, const std::string& f) { video.firstNumber = read_u32(v, f); }},
               {"frameCount", [&](const Json& v, const std::string& f) { video.frameCount = read_u32(v, f); }},
               {"width", [&](const Json& v, const std::string& f) { video.width = read_u32(v, f); }},
               {"height", [&](const Json& v, const std::string& f) { video.height = read_u32(v, f); }},
               {"frameRate", [&](const Json& v, const std::string& f) { video.frameRate = read_frame_rate_at(v, f); }},
               {"buttons", [&](const Json& v, const std::string& f) { video.buttons = read_text(v, f); }}});
  return video;
}

Audio read_audio_at(const Json& value, const std::string& where) {
  Audio audio;
  read_record(value, where,
              {{"file", [&](const Json& v, const std::string& f) { audio.file = read_text(v, f); }},
               {"format", [&](const Json& v, const std::string& f) { audio.format = read_text(v, f); }},
               {"sampleRate", [&](const Json& v, const std::string& f) { audio.sampleRate = read_u32(v, f); }},
               {"start", [&](const Json& v, const std::string& f) { audio.start = read_u64(v, f); }},
               {"end", [&](const Json& v, const std::string& f) { audio.end = read_u64(v, f); }},
               {"frames", [&](const Json& v, const std::string& f) { audio.frames = read_u64(v, f); }},
               {"channels", [&](const Json& v, const std::string& f) {
                  // Only the 16-bit range is tested here; `check_mixed_wav_metadata` later narrows
                  // the count to 1 or 2.
                  audio.channels = read_unsigned<std::uint16_t>(v, f, "65,535");
                }}});
  return audio;
}

std::optional<Audio> read_optional_audio_at(const Json& value, const std::string& where) {
  // Together with the optional key in the manifest's table, this makes "audio": null and a missing
  // "audio" mean the same.
  if (value.is_null()) return std::nullopt;
  return read_audio_at(value, where);
}

}  // namespace

// These entry points pass an empty path, so their messages name fields from the record itself:
// "numerator", not "video.frameRate.numerator".
FrameRate read_frame_rate_value(const Json& value) { return read_frame_rate_at(value, ""); }
Video read_video_value(const Json& value) { return read_video_at(value, ""); }
Audio read_audio_value(const Json& value) { return read_audio_at(value, ""); }
std::optional<Audio> read_optional_audio_value(const Json& value) { return read_optional_audio_at(value, ""); }

Manifest read_ffmpeg_manifest(std::string_view bytes) {
  // Tested before a JSON tree is built; exactly 128 levels still pass.
  if (nesting_of(bytes) > kManifestDepth) throw ReadError("ffmpeg.json is nested more than 128 levels deep.");
  // The parser would skip a byte-order mark; the file format has none.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") throw ReadError("ffmpeg.json must not begin with a byte-order mark.");
  const std::string invalid = "ffmpeg.json is not a valid manifest. ";
  Json parsed;
  try {
    // The callback's ReadError leaves the parser unchanged, so a repeated key is reported by field
    // while a syntax fault is reported by place.
    parsed = Json::parse(bytes.begin(), bytes.end(), DuplicateKeys{});
  } catch (const Json::parse_error& error) {
    throw ReadError("ffmpeg.json is not valid JSON (" + shell::json_fault_place(error) + ").");
  } catch (const ReadError& error) {
    throw ReadError(invalid + error.what());
  }
  Manifest manifest;
  try {
    // Settles presence and type only. A manifest with version 7 is read without complaint here and
    // refused by `read_manifest_file`.
    read_record(parsed, "",
                {{"version", [&](const Json& v, const std::string& f) { manifest.version = read_u32(v, f); }},
                 {"kind", [&](const Json& v, const std::string& f) { manifest.kind = read_text(v, f); }},
                 {"video", [&](const Json& v, const std::string& f) { manifest.video = read_video_at(v, f); }},
                 {"audio", [&](const Json& v, const std::string& f) { manifest.audio = read_optional_audio_at(v, f); }, true}});
  } catch (const ReadError& error) {
    throw ReadError(invalid + error.what());
  }
  return manifest;
}

void check_manifest_video(const Video& video) {
  const FrameRate& rate = video.frameRate;
  // The sums are widened to 64 bits so they cannot wrap. A first number of 2,147,483,647 passes
  // with one frame and fails with two. The area limit is tighter than the side limits: 16,384 ×
  // 4,096 is exactly 67,108,864 pixels and passes, one more row fails. The non-zero rate and first
  // number are what later divisions and subtractions rely on.
  bool ok = video.pattern == "frame-%06d.png" && video.buttons == "Up" && video.firstNumber >= 1 &&
            video.frameCount >= 1 && video.frameCount <= 65'532 && video.width >= 1 && video.width <= 16'384 &&
            video.height >= 1 && video.height <= 16'384 && rate.numerator >= 1 && rate.numerator <= kMaxPositive &&
            rate.denominator >= 1 && rate.denominator <= kMaxPositive &&
            std::uint64_t{video.firstNumber} + video.frameCount - 1 <= kMaxPositive &&
            std::uint64_t{video.width} * video.height <= 67'108'864;
  if (!ok) throw ReadError(kInvalidManifest);
}

// Recomputes the sample range from the frames and demands an exact match. First number 31 with 60
// frames at 30 fps gives start 48,000, end 144,000 and 96,000 sample frames. Both ends are rounded
// as positions from frame 1, not as a length, so adjoining ranges meet: at 30000/1001 a frame
// lasts 1601.6 samples, frame 1 covers 0 to 1,602 and frame 2 covers 1,602 to 3,203.
void check_mixed_wav_metadata(const Audio& audio, const Video& video) {
  double fps = static_cast<double>(video.frameRate.numerator) / video.frameRate.denominator;
  double expected_start = std::round(static_cast<double>(video.firstNumber - 1) * 48'000.0 / fps);
  double expected_end =
      std::round(static_cast<double>(std::uint64_t{video.firstNumber} - 1 + video.frameCount) * 48'000.0 / fps);
  auto as_u64 = [](double value) { return value <= 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(value); };
  // The order of the tests matters. The bound of 2^53 - 1 comes before `as_u64`, so only values
  // that fit are converted; end is compared with start before they are subtracted; and the channel
  // count is known to be 1 or 2 before it divides. The last limit leaves room for the 44-byte
  // header: 16,777,205 stereo frames of 4 bytes make a file of exactly 67,108,864 bytes.
  bool ok = audio.file == "audio.wav" && (audio.format == "pcm_s16le" || audio.format == "pcm-s16le") &&
            audio.sampleRate == 48'000 && (audio.channels == 1 || audio.channels == 2) &&
            expected_end <= 9'007'199'254'740'991.0 && audio.end >= audio.start &&
            audio.start == as_u64(expected_start) && audio.end == as_u64(expected_end) &&
            audio.frames == audio.end - audio.start && audio.frames != 0 &&
            audio.frames <= 67'108'820 / (2 * std::uint64_t{audio.channels});
  if (!ok) throw ReadError(kInvalidAudio);
}

// Adds to the limits of `check_manifest_video` and does not repeat them; Matroska, QuickTime and
// AVI have no further rule.
void check_output_format_rules(OutputFormat format, const Video& video) {
  if (format == OutputFormat::Mpeg) {
    if (video.width % 2 || video.height % 2 || video.width > 16'382 || video.height > 16'382) {
      throw ReadError(
          "MPEG-2 requires even output dimensions below 16,384 pixels per side. Change the export scale or choose "
          "another format.");
    }
    const FrameRate& r = video.frameRate;
    // The rates are matched as exact fractions, so 2997/100 is refused: 2997 × 1001 is 2,999,997,
    // not 3,000,000.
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
  // Room for the longest case: 6 characters, 20 digits, 4 for the ending and the terminator make
  // 31. Number 42 gives "frame-000042.png", and 1,234,567 keeps all seven digits.
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(number));
  return name;
}

}  // namespace tavrin::ffmpeg
