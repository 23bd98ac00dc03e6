// A short animation with sound for native video exports through Debian's
// FFmpeg: twelve 64 × 48 RGBA PNG frames at 24 fps (made once by FFmpeg's
// test source) and half a second of stereo PCM16 at 48 kHz; and the steps of
// an export as the editor takes them.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_harness.h"

namespace tavrin::testing {

namespace fs = std::filesystem;

inline const char* kFFmpeg = "/usr/bin/ffmpeg";

struct CommandOutput {
  int status = -1;
  std::string text;  // standard output and error together
};

// Runs a test tool (never the program under test) and collects what it printed.
inline CommandOutput run_tool(const std::string& command) {
  CommandOutput out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, got);
  out.status = pclose(pipe);
  return out;
}

inline std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

inline shell::Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_text(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_all) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

struct Animation {
  static constexpr std::uint32_t kWidth = 64, kHeight = 48, kFrames = 12, kFps = 24;
  static constexpr std::uint64_t kSamples = 24'000;  // 12 frames at 24 fps
  std::vector<shell::Bytes> frames;
  shell::Bytes wav;  // stereo

  static const Animation& get() {
    static const Animation animation = make();
    return animation;
  }

  static Animation make() {
    Animation a;
    fs::path folder = fs::temp_directory_path() / ("tavrin-ffmpeg-fixture-" + std::to_string(getpid()));
    fs::create_directories(folder);
    CommandOutput made = run_tool(std::string(kFFmpeg) + " -v error -nostdin -f lavfi -i testsrc2=size=64x48:rate=24" +
                                  " -vf format=rgba -frames:v 12 -start_number 1 " + quoted(folder / "f-%02d.png"));
    EXPECT_EQ(made.status, 0) << made.text;
    for (std::uint32_t i = 1; i <= kFrames; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f-%02u.png", i);
      a.frames.push_back(read_bytes(folder / name));
    }
    fs::remove_all(folder);
    a.wav = wav_bytes(kSamples, 2);
    return a;
  }

  static shell::Bytes wav_bytes(std::uint64_t frames, std::uint16_t channels) {
    std::uint32_t data = static_cast<std::uint32_t>(frames * channels * 2);
    shell::Bytes wav;
    auto text = [&](const char* s) { wav.insert(wav.end(), s, s + 4); };
    auto u32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
      wav.push_back(static_cast<std::uint8_t>(v));
      wav.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    text("RIFF"), u32(36 + data), text("WAVE"), text("fmt "), u32(16), u16(1), u16(channels), u32(48'000),
        u32(48'000u * channels * 2), u16(static_cast<std::uint16_t>(channels * 2)), u16(16), text("data"), u32(data);
    for (std::uint64_t i = 0; i < frames * channels; ++i) {
      // A 375 Hz triangle wave, loud enough to see, the same in both channels.
      std::int32_t phase = static_cast<std::int32_t>((i / channels) % 128);
      std::int16_t sample = static_cast<std::int16_t>((phase < 64 ? phase : 128 - phase) * 400 - 12'800);
      u16(static_cast<std::uint16_t>(sample));
    }
    return wav;
  }

  Json video(std::uint32_t first = 1) const {
    return {{"pattern", "frame-%06d.png"}, {"firstNumber", first}, {"frameCount", kFrames}, {"width", kWidth},
            {"height", kHeight}, {"frameRate", {{"numerator", kFps}, {"denominator", 1}}}, {"buttons", "Up"},
            {"sourceStartFrame", first - 1}};
  }
  Json audio() const {
    return {{"file", "audio.wav"}, {"format", "pcm_s16le"}, {"sampleRate", 48'000}, {"start", 0},
            {"end", kSamples}, {"frames", kSamples}, {"channels", 2}};
  }
};

// Runs a command that asks the user for files, with the dialogs answered in order; answers that an
// earlier choice which ended before asking for all of them left behind are dropped first, so that no
// later choice takes them. A choice probes the chosen FFmpeg within 5 s; on a loaded machine a probe
// can run past that, and the choice is made again, as a user would, at most three times.
inline Json choose_with_answers(Host& host, const std::string& command, const Json& args,
                                const std::vector<std::string>& answers) {
  Json answer;
  for (int attempt = 0; attempt < 3; ++attempt) {
    host.shell().drop_dialog_answers();
    for (const std::string& text : answers) host.shell().queue_dialog_answer(text);
    answer = host.call(command, args, "main", kMainPage);
    if (answer != Json({{"error", "FFmpeg export timed out."}})) break;
  }
  return answer;
}

// The editor's side of an export on the in-process host.
class Exporter {
 public:
  explicit Exporter(Host& host) : host_(host) {}

  // Chooses the executable and then the destination for a capture job.
  Json choose_capture(const std::string& format, const fs::path& executable, const fs::path& destination,
                      bool with_sound = true) {
    Json args = {{"format", format}, {"video", Animation::get().video()}};
    if (with_sound) args["audio"] = Animation::get().audio();
    return choose_with_answers(host_, "ffmpeg_choose_capture", args, {executable.string(), destination.string()});
  }

  Json push_audio(const std::string& id, shell::Bytes wav) {
    return host_.call_raw("ffmpeg_push_audio", std::move(wav), {{"x-tavrin-job", id}});
  }
  Json push_frame(const std::string& id, std::uint32_t number, shell::Bytes png) {
    return host_.call_raw("ffmpeg_push_frame", std::move(png), {{"x-tavrin-job", id}, {"x-tavrin-frame", std::to_string(number)}});
  }
  // Pushes the sound (when the job has it) and every frame; answers the first refusal or null.
  Json push_all(const std::string& id, bool with_sound = true) {
    if (with_sound) {
      Json answer = push_audio(id, Animation::get().wav);
      if (!answer.contains("ok")) return answer;
    }
    for (std::uint32_t i = 0; i < Animation::kFrames; ++i) {
      Json answer = push_frame(id, i + 1, Animation::get().frames[i]);
      if (!answer.contains("ok")) return answer;
    }
    return {{"ok", nullptr}};
  }
  Json command(const std::string& name, const std::string& id) { return host_.call(name, {{"id", id}}, "main", kMainPage); }

 private:
  Host& host_;
};

// Points the system's temporary folder at a fresh folder for one test, so the
// staging folders an export makes can be counted.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    path_ = fs::temp_directory_path() / ("tavrin-ffmpeg-test-" + std::to_string(getpid()) + "-" + std::to_string(count_++));
    fs::remove_all(path_);
    fs::create_directories(path_ / "tmp");
    const char* old = std::getenv("TMPDIR");
    if (old) old_ = old;
    setenv("TMPDIR", (path_ / "tmp").c_str(), 1);
  }
  ~TemporaryFolder() {
    if (old_) setenv("TMPDIR", old_->c_str(), 1);
    else unsetenv("TMPDIR");
    fs::remove_all(path_);
  }
  const fs::path& path() const { return path_; }
  // The export's own temporary folders that still exist.
  std::size_t staging_folders() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(path_ / "tmp"), fs::directory_iterator()));
  }

 private:
  fs::path path_;
  std::optional<std::string> old_;
  static inline int count_ = 0;
};

}  // namespace tavrin::testing
