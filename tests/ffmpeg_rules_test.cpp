// The rules a native video export passes before and after FFmpeg runs: the
// input manifest and capture plan, the per-format limits, the argument
// lists, the encoder list, and the shapes accepted of FFmpeg's output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>

#include "native_ffmpeg/avi/avi_output.h"
#include "native_ffmpeg/command_line.h"
#include "native_ffmpeg/executable.h"
#include "native_ffmpeg/manifest.h"
#include "native_ffmpeg/output_check.h"

namespace tavrin::ffmpeg {
namespace {

namespace fs = std::filesystem;

// These 48 frames at 24/1 last 2 s. The sample counts in manifest_json and the durations in the
// Matroska test rest on that length.
Json video_json() {
  return {{"pattern", "frame-%06d.png"}, {"firstNumber", 1}, {"frameCount", 48}, {"width", 1280}, {"height", 720},
          {"frameRate", {{"numerator", 24}, {"denominator", 1}}}, {"buttons", "Up"}};
}

// At 48 kHz the 2 s of video_json are 96,000 samples, so the track covers the video exactly. Each
// call builds a new value for a test to change.
Json manifest_json() {
  return {{"version", 1}, {"kind", "tavrin-ffmpeg-inputs"}, {"video", video_json()},
          {"audio", {{"file", "audio.wav"}, {"format", "pcm_s16le"}, {"sampleRate", 48000}, {"start", 0}, {"end", 96000},
                     {"frames", 96000}, {"channels", 1}, {"clippedSamples", 0}}},
          {"notice", "extra keys are ignored"}};
}

// Turns the outcome of the work into text, so one table can hold accepted and refused cases. An
// empty string means nothing was thrown; a std::exception gives its own sentence.
std::string message_of(const std::function<void()>& work) {
  try {
    work();
    return "";
  } catch (const std::exception& error) {
    return error.what();
  }
}

// Each case edits a fresh valid manifest and puts its text through the reader and the value rules.
// The first rule that throws decides the sentence, so a case should break one rule and keep its
// other fields consistent.
TEST(FFmpegManifest, ValueRulesRefuseWithTheirSentence) {
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string message;
  };
  const std::string manifest = kInvalidManifest, audio = kInvalidAudio;
  // Starting at 2,147,483,000, 648 frames end on number 2,147,483,647 and 649 end one past it. The
  // cases with long or high-numbered sequences drop the sound, because 96,000 samples would no
  // longer match them. Starting at frame 25 skips one second, so the matching track runs from
  // sample 48,000 to 144,000. The late track lowers its frames to 95,999 to agree with end minus
  // start, which leaves its start as the one mismatch.
  const std::vector<Case> cases = {
      {"as written", [](Json&) {}, ""},
      {"version 2", [](Json& m) { m["version"] = 2; }, manifest},
      {"kind in other case", [](Json& m) { m["kind"] = "Tavrin-ffmpeg-inputs"; }, manifest},
      {"five-digit pattern", [](Json& m) { m["video"]["pattern"] = "frame-%05d.png"; }, manifest},
      {"buttons Over", [](Json& m) { m["video"]["buttons"] = "Over"; }, manifest},
      {"65,532 frames", [](Json& m) { m["video"]["frameCount"] = 65532; m["audio"] = nullptr; }, ""},
      {"65,533 frames", [](Json& m) { m["video"]["frameCount"] = 65533; m["audio"] = nullptr; }, manifest},
      {"first number 0", [](Json& m) { m["video"]["firstNumber"] = 0; }, manifest},
      {"last frame 2^31 - 1", [](Json& m) { m["video"]["firstNumber"] = 2147483000; m["video"]["frameCount"] = 648; m.erase("audio"); }, ""},
      {"last frame 2^31", [](Json& m) { m["video"]["firstNumber"] = 2147483000; m["video"]["frameCount"] = 649; m.erase("audio"); }, manifest},
      {"16,384 × 4,096", [](Json& m) { m["video"]["width"] = 16384; m["video"]["height"] = 4096; }, ""},
      {"16,384 × 4,097", [](Json& m) { m["video"]["width"] = 16384; m["video"]["height"] = 4097; }, manifest},
      {"denominator 2^31", [](Json& m) { m["video"]["frameRate"]["denominator"] = 2147483648u; }, manifest},
      {"sound from frame 25", [](Json& m) { m["video"]["firstNumber"] = 25; m["audio"]["start"] = 48000; m["audio"]["end"] = 144000; }, ""},
      {"sound starting late", [](Json& m) { m["audio"]["start"] = 1; m["audio"]["frames"] = 95999; }, audio},
      {"pcm-s16le", [](Json& m) { m["audio"]["format"] = "pcm-s16le"; }, ""},
      {"PCM_S16LE", [](Json& m) { m["audio"]["format"] = "PCM_S16LE"; }, audio},
      {"44.1 kHz", [](Json& m) { m["audio"]["sampleRate"] = 44100; }, audio},
  };
  for (const auto& c : cases) {
    Json m = manifest_json();
    c.change(m);
    EXPECT_EQ(message_of([&] {
                Manifest read = read_ffmpeg_manifest(m.dump());
                if (read.version != 1 || read.kind != "tavrin-ffmpeg-inputs") throw ReadError(kInvalidManifest);
                check_manifest_video(read.video);
                // The track is judged against the video, so the video has to pass its own rules
                // first. A null or absent audio skips this step.
                if (read.audio) check_mixed_wav_metadata(*read.audio, read.video);
              }),
              c.message)
        << c.what;
  }
  // The longest mono track that fits a 64 MiB WAV, and one sample more: one
  // frame lasting exactly that many samples.
  for (std::uint32_t samples : {33'554'410u, 33'554'411u}) {
    // Two bytes a sample and a 44-byte header make 33,554,410 samples fill 67,108,820 + 44 =
    // 67,108,864 bytes, exactly 64 MiB. One sample more needs two bytes too many.
    Video one_frame = read_video_value(video_json());
    one_frame.frameCount = 1;
    // At 48,000/n frames a second, one frame lasts n samples at 48 kHz. The length rule therefore
    // holds for both counts, and the size limit alone tells them apart.
    one_frame.frameRate = {48'000, samples};
    Audio track = read_audio_value(manifest_json()["audio"]);
    track.end = track.frames = samples;
    EXPECT_EQ(message_of([&] { check_mixed_wav_metadata(track, one_frame); }), samples == 33'554'410u ? "" : audio);
  }
}

TEST(FFmpegManifest, TheReaderRefusesDuplicatesFractionsAndTrailingText) {
  std::string text = manifest_json().dump();
  // Each refusal names the file and the field, or the line and column of a syntax fault.
  auto changed = [](const std::function<void(Json&)>& change) {
    Json m = manifest_json();
    change(m);
    return message_of([&] { read_ffmpeg_manifest(m.dump()); });
  };
  const std::string invalid = "ffmpeg.json is not a valid manifest. ";
  // A Json object holds a key only once, so duplicates have to be written as raw text. Kind and
  // video are absent here too, yet the duplicate is what gets reported.
  EXPECT_EQ(message_of([&] { read_ffmpeg_manifest("{\"version\":1,\"version\":1}"); }), invalid + "The field \"version\" is given twice.");
  EXPECT_EQ(message_of([&] { read_ffmpeg_manifest(R"({"video":{"frameRate":{"numerator":1,"numerator":1}}})"); }),
            invalid + "The field \"video.frameRate.numerator\" is given twice.");
  EXPECT_EQ(changed([](Json& m) { m["video"]["frameCount"] = 48.0; }),
            invalid + "The field \"video.frameCount\" must be a whole number from 0 to 4,294,967,295, not a number with a fraction or exponent.");
  EXPECT_EQ(changed([](Json& m) { m["version"] = "1"; }),
            invalid + "The field \"version\" must be a whole number from 0 to 4,294,967,295, not a text.");
  EXPECT_EQ(changed([](Json& m) { m["audio"]["channels"] = 65536; }),
            invalid + "The field \"audio.channels\" must be a whole number from 0 to 65,535, not the number 65536.");
  EXPECT_EQ(changed([](Json& m) { m["video"]["frameRate"]["denominator"] = -1; }),
            invalid + "The field \"video.frameRate.denominator\" must be a whole number from 0 to 4,294,967,295, not a negative number.");
  EXPECT_EQ(changed([](Json& m) { m["kind"] = nullptr; }), invalid + "The field \"kind\" must be a text, not null.");
  EXPECT_EQ(changed([](Json& m) { m["video"].erase("buttons"); }), invalid + "The field \"video.buttons\" is missing.");
  // A list is a permitted form for a record, so the complaint is about how many values it has and
  // not about its type.
  EXPECT_EQ(changed([](Json& m) { m["video"]["frameRate"] = {1, 2, 3}; }),
            invalid + "The field \"video.frameRate\" must list its 2 values, not 3.");
  EXPECT_EQ(changed([](Json& m) { m["audio"] = "audio.wav"; }), invalid + "The field \"audio\" must be an object, not a text.");
  EXPECT_EQ(message_of([&] { read_ffmpeg_manifest("[]"); }), invalid + "The manifest must list its 4 values, not 0.");
  EXPECT_EQ(message_of([&] { read_ffmpeg_manifest("{\n\"version\": 1,\n  x"); }), "ffmpeg.json is not valid JSON (line 3, column 3).");
  EXPECT_EQ(message_of([&] { read_ffmpeg_manifest(text + " x"); }),
            "ffmpeg.json is not valid JSON (line 1, column " + std::to_string(text.size() + 2) + ").");
  EXPECT_EQ(message_of([&] { read_ffmpeg_manifest("\xEF\xBB\xBF" + text); }), "ffmpeg.json must not begin with a byte-order mark.");
  // A record may also be the array of its values in order.
  Video video = read_video_value(Json::array({"frame-%06d.png", 1, 2, 3, 4, Json::array({30000, 1001}), "Up"}));
  EXPECT_EQ(video.frameRate.numerator, 30000u);
  EXPECT_EQ(message_of([] { read_output_format("QuickTime"); }),
            "unknown variant `QuickTime`, expected one of `matroska`, `quickTime`, `avi`, `mpeg`, `hevc`");
}

TEST(FFmpegManifest, EachFormatAddsItsOwnLimits) {
  const std::string mpeg_size =
      "MPEG-2 requires even output dimensions below 16,384 pixels per side. Change the export scale or choose another format.";
  const std::string mpeg_rate =
      "MPEG-2 needs 24, 25, 30, 50 or 60 fps, or an exact NTSC rate. Choose a supported frame rate or another format.";
  const std::string hevc = "HEVC MP4 needs even dimensions of at least 16 × 16 pixels. Change the export scale or choose another format.";
  struct Case {
    OutputFormat format;
    std::uint32_t width, height, numerator, denominator;
    std::string message;
  };
  // 48/2 passes as 24 fps, so rates are compared by value, while 2997/100 is 29.97 and not quite
  // 30000/1001. The 641-pixel case breaks both MPEG-2 rules and expects the size sentence, which
  // fixes the order of the two checks. 16,384 is even but not below the limit, so 16,382 passes in
  // its place.
  const std::vector<Case> cases = {
      {OutputFormat::Matroska, 1, 1, 24, 1, ""},
      {OutputFormat::Mpeg, 16384, 4096, 24, 1, mpeg_size},
      {OutputFormat::Mpeg, 16382, 4096, 24, 1, ""},
      {OutputFormat::Mpeg, 640, 480, 48, 2, ""},
      {OutputFormat::Mpeg, 640, 480, 30000, 1001, ""},
      {OutputFormat::Mpeg, 640, 480, 2997, 100, mpeg_rate},
      {OutputFormat::Mpeg, 641, 480, 2997, 100, mpeg_size},
      {OutputFormat::Hevc, 16, 16, 24, 1, ""},
      {OutputFormat::Hevc, 15, 16, 24, 1, hevc},
      {OutputFormat::Hevc, 18, 17, 24, 1, hevc},
  };
  for (const auto& c : cases) {
    Video video = read_video_value(video_json());
    video.width = c.width, video.height = c.height, video.frameRate = {c.numerator, c.denominator};
    EXPECT_EQ(message_of([&] { check_output_format_rules(c.format, video); }), c.message)
        << format_info(c.format).name << " " << c.width << "×" << c.height;
  }
}

// Fills a job from the valid fixtures without running the manifest checks. The caller owns it and
// must keep the owner alive while editing through a reference. Without sound, audio stays unset.
JobPtr job_of(OutputFormat format, bool with_sound) {
  auto job = std::make_unique<FfmpegJob>();
  job->format = format;
  job->executable = "/usr/bin/ffmpeg";
  job->video = read_video_value(video_json());
  if (with_sound) job->audio = read_audio_value(manifest_json()["audio"]);
  return job;
}

// The whole list is pinned for silent Matroska, the other formats by their length. Order matters
// to FFmpeg: options before -i apply to the input and those after it to the output, so an option
// moved across it changes its meaning.
TEST(FFmpegCommandLine, TheArgumentListIsFixedPerFormat) {
  auto owned = job_of(OutputFormat::Matroska, false);
  FfmpegJob& job = *owned;
  FfmpegCommand command = build_ffmpeg_command(job, "/tmp/stage");
  EXPECT_EQ(command.working_folder, "/tmp/stage");
  EXPECT_EQ(command.arguments,
            (std::vector<std::string>{"-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-xerror", "-n",
                                      "-protocol_whitelist", "file,pipe", "-framerate", "24/1", "-pattern_type", "sequence",
                                      "-start_number", "1", "-start_number_range", "1", "-i", "frame-%06d.png", "-map",
                                      "0:v:0", "-frames:v", "48", "-c:v", "ffv1", "-pix_fmt", "bgra", "-f", "matroska",
                                      "result.mkv"}));
  // Each row holds the argument count without and with sound. For Matroska, sound drops the pair
  // -frames:v 48 and the total still rises from 30 to 36, so eight arguments are new.
  const std::vector<std::tuple<OutputFormat, std::size_t, std::size_t>> counts = {
      {OutputFormat::Matroska, 30, 36}, {OutputFormat::QuickTime, 32, 38}, {OutputFormat::Avi, 32, 38},
      {OutputFormat::Mpeg, 40, 46},     {OutputFormat::Hevc, 50, 58}};
  for (const auto& [format, silent, with_sound] : counts) {
    EXPECT_EQ(build_ffmpeg_command(*job_of(format, false), "/s").arguments.size(), silent);
    auto arguments = build_ffmpeg_command(*job_of(format, true), "/s").arguments;
    EXPECT_EQ(arguments.size(), with_sound);
    EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "-frames:v"), 0);
  }
  auto mpeg = build_ffmpeg_command(*job_of(OutputFormat::Mpeg, true), "/s").arguments;
  EXPECT_NE(std::find(mpeg.begin(), mpeg.end(), "pcm_dvd"), mpeg.end());
  EXPECT_EQ(std::string(kWhiteMatte).size(), 131u);
  // The loop above built jobs of its own, so these edits affect only the lists built from here on.
  // 60/2 must arrive as written and not reduced to 30/1.
  job.video.frameRate = {60, 2};
  job.video.firstNumber = 2147483647;
  job.video.frameCount = 1;
  auto odd = build_ffmpeg_command(job, "/s").arguments;
  // Positions in the list pinned above: 10 follows -framerate, 14 follows -start_number and 22
  // follows -frames:v. An argument added near the front shifts all three.
  EXPECT_EQ(odd[10], "60/2");
  EXPECT_EQ(odd[14], "2147483647");
  EXPECT_EQ(odd[22], "1");
}

// The accepted line has six flag characters beginning with V, then the name itself. The refused
// ones mention libx265 only in a description, belong to an audio encoder, or have seven flag
// characters. A carriage return at the end of the line is accepted.
TEST(FFmpegCommandLine, OnlyAVideoEncoderNamedLibx265PassesTheProbeList) {
  EXPECT_TRUE(encoder_list_has_libx265("Encoders:\n ------\n V....D libx265              libx265 H.265 / HEVC\r\n"));
  EXPECT_FALSE(encoder_list_has_libx265(" V....D hevc_vaapi  H.265 (codec hevc) libx265\n"));
  EXPECT_FALSE(encoder_list_has_libx265(" A....D libx265 sound?\n"));
  EXPECT_FALSE(encoder_list_has_libx265(" V.....D libx265\n"));
}

// A scratch file with the given bytes, opened for reading.
class Scratch {
 public:
  // The process number keeps parallel runs apart, the counter the files of one run. The temporary
  // stream is destroyed at the end of its statement, so the bytes are written out before the file
  // is opened for reading.
  explicit Scratch(const std::string& bytes) {
    path_ = fs::temp_directory_path() / ("tavrin-ffmpeg-rules-" + std::to_string(getpid()) + "-" + std::to_string(count_++));
    std::ofstream(path_, std::ios::binary) << bytes;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~Scratch() {
    ::close(fd_);
    fs::remove(path_);
  }
  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }
  // Reads the file again through its path, so a test sees what a check has written into it. The
  // AVI test compares the completed file this way.
  std::string bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  fs::path path_;
  int fd_;
  static inline int count_ = 0;
};

// Builds one MP4 box: a big-endian size that counts the eight header bytes, the type, the body,
// and zeros up to the size. A size of 16 with the body "qt  " leaves four zero bytes at the end. A
// body longer than size - 8 would be cut.
std::string box(const std::string& type, std::size_t size, const std::string& body = "") {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(size >> (24 - 8 * i));
  out += type + body;
  out.resize(size, '\0');
  return out;
}

TEST(FFmpegOutputCheck, FragmentedMovAndMp4HaveOneShape) {
  const auto far = Clock::now() + std::chrono::seconds(60);
  auto owned_mov = job_of(OutputFormat::QuickTime, false);
  FfmpegJob& mov = *owned_mov;
  mov.video.frameCount = 1;
  const std::string ftyp_qt = box("ftyp", 16, "qt  "), ftyp_isom = box("ftyp", 16, "isom");
  const std::string fragment = box("moof", 16) + box("mdat", 24);
  const std::string invalid_mov = "FFmpeg returned invalid QuickTime MOV output.";
  struct Case {
    std::string what, bytes;
    std::string message;
  };
  // A moov of 12 bytes has a four-byte body, while one of 8 is a bare header and is refused. The
  // free box does have a body, so it is refused for being there. The trailing byte shows that mfra
  // must end the file.
  const std::vector<Case> cases = {
      {"one fragment", ftyp_qt + box("moov", 12) + fragment + box("mfra", 16), ""},
      {"isom brand", ftyp_isom + box("moov", 12) + fragment + box("mfra", 16), invalid_mov},
      {"two fragments for one frame", ftyp_qt + box("moov", 12) + fragment + fragment + box("mfra", 16), invalid_mov},
      {"a free box", ftyp_qt + box("free", 9) + box("moov", 12) + fragment + box("mfra", 16), invalid_mov},
      {"a byte after mfra", ftyp_qt + box("moov", 12) + fragment + box("mfra", 16) + "x", invalid_mov},
      {"an empty box", ftyp_qt + box("moov", 8) + fragment + box("mfra", 16), invalid_mov},
  };
  for (const auto& c : cases) {
    Scratch file(c.bytes);
    EXPECT_EQ(message_of([&] { check_mp4_output(mov, file.fd(), c.bytes.size(), far); }), c.message) << c.what;
  }
  auto owned_hevc = job_of(OutputFormat::Hevc, false);
  FfmpegJob& hevc = *owned_hevc;
  Scratch qt(ftyp_qt + box("moov", 12) + fragment + box("mfra", 16));
  EXPECT_EQ(message_of([&] { check_mp4_output(hevc, qt.fd(), fs::file_size(qt.path()), far); }),
            "FFmpeg returned invalid HEVC MP4 output.");
}

// Builds one pack: a 14-byte header, then for each pair a start code, the stream number, a 16-bit
// big-endian length and that many zero bytes. The length leaves out the six bytes before the body.
std::string pack(const std::vector<std::pair<std::uint8_t, std::size_t>>& packets) {
  std::string out = {0, 0, 1, static_cast<char>(0xBA), 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const auto& [stream, length] : packets) {
    out += std::string{0, 0, 1, static_cast<char>(stream), static_cast<char>(length >> 8), static_cast<char>(length & 255)};
    out += std::string(length, '\0');
  }
  return out;
}

TEST(FFmpegOutputCheck, MpegProgramStreamsAreWholePacksOfKnownStreams) {
  const auto far = Clock::now() + std::chrono::seconds(60);
  const std::string invalid = "FFmpeg returned an invalid MPEG-2 program stream.";
  // The second packet fills the pack to 2,048 bytes: 14 for the header, 106 for the first packet,
  // then 6 + 1,922. In the sound pack the sum is 14 + 1,006 + 6 + 1,022.
  const std::string system = pack({{0xBB, 100}, {0xE0, 2048 - 14 - 106 - 6}});
  const std::string sound = pack({{0xBD, 1000}, {0xE0, 2048 - 14 - 1006 - 6}});
  struct Case {
    std::string what, bytes;
    bool with_sound;
    std::string message;
  };
  // The silent pack passes or fails by the flag alone, so the sound found must agree with the job
  // in both directions.
  const std::vector<Case> cases = {
      {"silent", system, false, ""},
      {"with sound", system + sound, true, ""},
      {"sound in a silent job", system + sound, false, invalid},
      {"no sound for a job with sound", system, true, invalid},
      {"2,049 bytes", system + "x", false, invalid},
      {"MPEG audio", system + pack({{0xC0, 100}, {0xE0, 2048 - 14 - 106 - 6}}), false, invalid},
      {"a packet ending at 2047", pack({{0xBB, 100}, {0xE0, 2048 - 14 - 106 - 7}}) + "\0", false, invalid},
  };
  for (const auto& c : cases) {
    Scratch file(c.bytes);
    EXPECT_EQ(message_of([&] { check_mpeg_ps_output(c.with_sound, nullptr, file.fd(), c.bytes.size(), far); }), c.message)
        << c.what;
  }
}

// One EBML element: its identifier, a one-byte size and its content (under 127 bytes).
std::string element(const std::string& id, const std::string& body) {
  // The top bit marks a size of one byte and the other seven hold the length: the eight bytes of
  // "matroska" give 0x88. A body of 127 bytes would give 0xFF, which EBML reserves for an unknown
  // size.
  return id + static_cast<char>(0x80 | body.size()) + body;
}
// Matroska stores floating-point values with the most significant byte first. Shifting by 56 down
// to 0 gives that order on any machine.
std::string big_endian_double(double value) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  std::string out;
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>(bits >> (8 * i)));
  return out;
}

TEST(FFmpegOutputCheck, MatroskaIsWalkedToItsEndAndLastsAsLongAsItsFrames) {
  const auto far = Clock::now() + std::chrono::seconds(60);
  const std::string invalid = "FFmpeg returned invalid Matroska output.";
  auto job = job_of(OutputFormat::Matroska, false);  // 48 frames at 24 fps: 2 s
  const std::string header = element("\x1A\x45\xDF\xA3", element("\x42\x82", "matroska"));
  const std::string segment_id = "\x18\x53\x80\x67", unknown_size = "\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
  // With ticks of 1 ms the duration is a plain count of milliseconds: 2000 for the job's 2 s. An
  // empty optional leaves the duration out.
  auto info = [](std::optional<double> milliseconds) {
    std::string body = element("\x2A\xD7\xB1", std::string("\x0F\x42\x40", 3));  // 1 ms ticks
    if (milliseconds) body += element("\x44\x89", big_endian_double(*milliseconds));
    return element("\x15\x49\xA9\x66", body);
  };
  const std::string tracks = element("\x16\x54\xAE\x6B", "");
  const std::string cluster = element("\x1F\x43\xB6\x75", element("\xE7", std::string(1, '\0')) +
                                                                  element("\xA3", std::string("\x81\x00\x00\x80", 4)));
  const std::string content = info(2000) + tracks + cluster;
  const std::string whole = header + element(segment_id, content);
  struct Case {
    std::string what, bytes, message;
  };
  // A frame lasts about 41.7 ms, so 2,030 ms is less than one frame off the expected 2,000 and
  // passes, while 8,118 does not. A missing last byte is caught in both forms: a known Segment
  // size then runs past the end of the file, and under an unknown one the cluster's own size still
  // does.
  const std::vector<Case> cases = {
      {"a whole file", whole, ""},
      {"a Segment of unknown size running to the end", header + segment_id + unknown_size + content, ""},
      {"a duration within a frame", header + element(segment_id, info(2030) + tracks + cluster), ""},
      {"cut inside the last cluster", whole.substr(0, whole.size() - 1), invalid},
      {"cut inside a cluster of a Segment of unknown size",
       header + segment_id + unknown_size + content.substr(0, content.size() - 1), invalid},
      {"a byte after the Segment", whole + "x", invalid},
      {"the header's identifier alone", std::string("\x1A\x45\xDF\xA3\x00", 5), invalid},
      {"a WebM document", element("\x1A\x45\xDF\xA3", element("\x42\x82", "webm")) + element(segment_id, content), invalid},
      {"a block outside any cluster", header + element(segment_id, content + element("\xA3", "x")), invalid},
      {"the encode's own time as its duration", header + element(segment_id, info(8118) + tracks + cluster), invalid},
      {"no duration", header + element(segment_id, info(std::nullopt) + tracks + cluster), invalid},
  };
  for (const auto& c : cases) {
    Scratch file(c.bytes);
    EXPECT_EQ(message_of([&] { check_matroska_output(*job, file.fd(), c.bytes.size(), far); }), c.message) << c.what;
  }
}

std::string u32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
// The size counts the data alone. Odd data gets a zero byte after it, so that the next chunk
// starts at an even offset: "abc" states 3 but the chunk takes 4 + 4 + 3 + 1 = 12 bytes.
std::string chunk(const std::string& id, const std::string& data) {
  return id + u32(static_cast<std::uint32_t>(data.size())) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}

// A streamed AVI as FFmpeg writes it to a pipe: placeholders, no index.
std::string streamed_avi(std::uint32_t frames, const std::vector<std::string>& movie_chunks, std::uint32_t video_rate = 24,
                         std::uint32_t video_scale = 1) {
  std::string avih(56, '\0');
  avih.replace(24, 4, u32(1));
  avih.replace(32, 4, u32(1280));
  avih.replace(36, 4, u32(720));
  std::string strh = "vidsFFV1" + std::string(48, '\0');
  strh.replace(20, 4, u32(video_scale));
  strh.replace(24, 4, u32(video_rate));
  strh.replace(32, 4, u32(1u << 30));
  std::string strl_data = "strl" + chunk("strh", strh) + chunk("strf", std::string(8, '\0'));
  // A LIST size counts its type word and all that follows, which is why strl_data and hdrl start
  // with their four letters before they are measured.
  std::string strl = "LIST" + u32(static_cast<std::uint32_t>(strl_data.size())) + strl_data;
  std::string hdrl = "hdrl" + chunk("avih", avih) + strl;
  std::string movie;
  for (const auto& c : movie_chunks) movie += c;
  (void)frames;
  return "RIFF" + u32(0xFFFFFFFF) + "AVI " + "LIST" + u32(static_cast<std::uint32_t>(hdrl.size())) + hdrl + chunk("JUNK", "pad") +
         "LIST" + u32(0xFFFFFFFF) + "movi" + movie;
}

TEST(FFmpegAviOutput, TheStreamedFileGetsItsIndexAndCounts) {
  const auto far = Clock::now() + std::chrono::seconds(60);
  auto owned = job_of(OutputFormat::Avi, false);
  FfmpegJob& job = *owned;
  job.video.frameCount = 3;
  const std::string frame = chunk("00dc", "abc");
  struct Case {
    std::string what, bytes;
    std::string message;
  };
  // The empty frame keeps the count at three and the sound case keeps three video chunks, so
  // neither is refused for its number of frames. The last case disagrees with the job's 24/1.
  const std::vector<Case> cases = {
      {"three frames", streamed_avi(3, {frame, frame, frame}), ""},
      {"an empty frame", streamed_avi(3, {frame, chunk("00dc", ""), frame}), kInvalidAvi},
      {"a fourth frame", streamed_avi(3, {frame, frame, frame, frame}), kInvalidAvi},
      {"sound in a silent job", streamed_avi(3, {frame, chunk("01wb", "ab"), frame, frame}), kInvalidAvi},
      {"a rate of 30000/1001", streamed_avi(3, {frame, frame, frame}, 30000, 1001), kInvalidAvi},
  };
  for (const auto& c : cases) {
    Scratch file(c.bytes);
    EXPECT_EQ(message_of([&] { check_avi_output(file.path(), job, far); }), c.message) << c.what;
    if (!c.message.empty()) continue;
    std::string done = file.bytes();
    // Completion appends an index to the same file: an 8-byte chunk header and 16 bytes for each
    // of the three frames, 56 in all. The ASSERT stops a shorter file here, because substr throws
    // when it starts past the end.
    ASSERT_EQ(done.size(), c.bytes.size() + 8 + 3 * 16);
    EXPECT_EQ(done.substr(4, 4), u32(static_cast<std::uint32_t>(done.size() - 8)));
    EXPECT_EQ(done.substr(c.bytes.size(), 8), "idx1" + u32(48));
    // An index entry holds the chunk's identifier, flags, offset and size, four bytes each. The
    // offset counts from the word movi, which takes the first four bytes, and the size of 3 leaves
    // out the padding byte.
    EXPECT_EQ(done.substr(c.bytes.size() + 8, 16), "00dc" + u32(0x10) + u32(4) + u32(3));  // the first chunk sits at 4
    Scratch finished(done);
    EXPECT_EQ(message_of([&] { verify_avi_output(finished.fd(), done.size(), job, far); }), "");
    EXPECT_EQ(message_of([&] { check_avi_output(finished.path(), job, far); }), kInvalidAvi);  // no second completion
    Scratch longer(done + "x");
    EXPECT_EQ(message_of([&] { verify_avi_output(longer.fd(), done.size() + 1, job, far); }), kInvalidAvi);
  }
  // 60000/2002 reduces to the 30000/1001 written in the file, so the rates must be compared by
  // value and not term by term.
  job.video.frameRate = {60000, 2002};
  Scratch ntsc(streamed_avi(3, {frame, frame, frame}, 30000, 1001));
  EXPECT_EQ(message_of([&] { check_avi_output(ntsc.path(), job, far); }), "");
}

}  // namespace
}  // namespace tavrin::ffmpeg
