// A 10 s 1920 × 1080 24 fps export (240 PNG frames, lossless Matroska)
// through the headless host — choose, push every frame, encode, publish —
// against Debian's FFmpeg encoding the same frames itself in the same run:
// once from the same PNG files, once from one raw RGBA file. Also the
// throughput of frame pushes through the command dispatcher. Prints JSON.
//
//   tavrin-ffmpeg-export-bench [--runs N] [--dir FOLDER]
//
// FOLDER (default: the system's temporary folder) receives a fresh folder
// for the frames, the staging and the outputs; it is removed at the end.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ffmpeg_fixture.h"
#include "native_ffmpeg/manifest.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrin::testing;
namespace shell = tavrin::shell;
namespace ffmpeg = tavrin::ffmpeg;
using Clock = std::chrono::steady_clock;

// The FFmpeg command strings in main spell out the same size, rate and frame count as text, so a
// change here must be made there too.
constexpr int kFrames = 240, kWidth = 1920, kHeight = 1080, kFps = 24;

// Empty until main has chosen its folder. std::exit does not unwind main, so die removes the
// folder through this variable, and removes nothing while it is still empty.
fs::path scratch_root;

[[noreturn]] void die(const std::string& what) {
  std::cerr << "ffmpeg export bench: " << what << "\n";
  if (!scratch_root.empty()) fs::remove_all(scratch_root);
  std::exit(1);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// With an even count this takes the upper of the two middle values: of four times it returns the
// third smallest. The list must not be empty, which main ensures by running at least one round.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Takes the first number of the line. If the file cannot be opened the result stays 0.
double load_average() {
  double one = 0;
  std::ifstream("/proc/loadavg") >> one;
  return one;
}

// The -y flag matters from the second round on, when png.mkv and raw.mkv already exist and are
// overwritten.
std::string ffmpeg_head() { return std::string(kFFmpeg) + " -hide_banner -nostdin -loglevel error -y "; }
// Shared by both direct encodes, so they differ only in their input. The spaces at both ends
// separate it from the arguments joined around it.
const char* kTail = " -c:v ffv1 -pix_fmt bgra -f matroska ";

// A command that may take longer than the harness's own wait.
Json call_long(Host& host, const std::string& name, const std::string& id) {
  shell::CommandCall call;
  call.name = name;
  call.window_label = "main";
  call.args = {{"id", id}};
  auto responder = std::make_shared<RecordingResponder>();
  host.shell().call(std::move(call), responder);
  // The wait ends when the responder is done or after five minutes, whichever comes first.
  host.shell().pump_until([&] { return responder->done(); }, std::chrono::minutes(5));
  return responder->answer();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  fs::path base = fs::temp_directory_path();
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    // Text that is not a number gives 0 and is raised to 1, so the medians have a value to work
    // on.
    if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--dir") base = argv[i + 1];
    else die("unknown flag " + flag);
  }
  fs::path root = base / ("tavrin-ffmpeg-bench-" + std::to_string(getpid()));
  // Set before the first folder is created, so that a failure in any later step cleans up.
  scratch_root = root;
  fs::create_directories(root / "frames");
  fs::create_directories(root / "tmp");
  // Must come before the first Host is built, so that temporary files looked up through TMPDIR
  // land inside the folder removed at the end. The base folder was read earlier and is not
  // affected.
  setenv("TMPDIR", (root / "tmp").c_str(), 1);

  // The frames: FFmpeg's moving test picture with alpha, as PNG files and as one raw file.
  std::string source = " -f lavfi -i testsrc2=size=1920x1080:rate=24 -vf format=rgba -frames:v 240 ";
  CommandOutput made = run_tool(ffmpeg_head() + source + "-start_number 1 " + quoted(root / "frames/frame-%06d.png"));
  if (made.status != 0) die("making the PNG frames: " + made.text);
  // Made from the PNG files, not from the source again, so both inputs hold the same pixels. At
  // four bytes a pixel the file takes 1920 × 1080 × 4 × 240 = 1,990,656,000 bytes.
  made = run_tool(ffmpeg_head() + "-framerate 24 -start_number 1 -i " + quoted(root / "frames/frame-%06d.png") +
                  " -f rawvideo -pix_fmt rgba " + quoted(root / "frames.rgba"));
  if (made.status != 0) die("making the raw frames: " + made.text);
  std::vector<shell::Bytes> frames;
  std::uint64_t png_bytes = 0;
  for (int i = 1; i <= kFrames; ++i) {
    // Loaded before any clock starts, so the push times contain no reading of the frame files.
    frames.push_back(read_bytes(root / "frames" / ffmpeg::frame_file_name(static_cast<std::uint64_t>(i))));
    png_bytes += frames.back().size();
  }

  Json video = {{"pattern", "frame-%06d.png"}, {"firstNumber", 1}, {"frameCount", kFrames}, {"width", kWidth},
                {"height", kHeight}, {"frameRate", {{"numerator", kFps}, {"denominator", 1}}}, {"buttons", "Up"}};
  std::vector<double> host_times, push_times, png_times, raw_times;
  double load_before = load_average();
  for (int run = 0; run < runs; ++run) {
    {
      Host host;
      Exporter exporter(host);
      fs::path destination = root / ("host-" + std::to_string(run) + ".mkv");
      // Both answers are queued before the call that asks for them: first the FFmpeg program, then
      // the destination.
      host.shell().queue_dialog_answer(kFFmpeg);
      host.shell().queue_dialog_answer(destination.string());
      Json info = host.call("ffmpeg_choose_capture", {{"format", "matroska"}, {"video", video}}, "main", kMainPage);
      if (!info.contains("ok") || !info["ok"].is_object()) die("choose: " + info.dump());
      std::string id = info["ok"]["id"];
      // Choosing is left out of the time. The push time and the whole host time count from this
      // same start, so the second includes the first.
      auto start = Clock::now();
      for (int i = 0; i < kFrames; ++i) {
        Json pushed = exporter.push_frame(id, static_cast<std::uint32_t>(i + 1), frames[static_cast<std::size_t>(i)]);
        if (!pushed.contains("ok")) die("push: " + pushed.dump());
      }
      push_times.push_back(seconds_since(start));
      Json encoded = call_long(host, "ffmpeg_encode", id);
      if (!encoded.contains("ok")) die("encode: " + encoded.dump());
      Json published = call_long(host, "ffmpeg_publish", id);
      if (!published.contains("ok")) die("publish: " + published.dump());
      host_times.push_back(seconds_since(start));
      fs::remove(destination);
    }
    auto start = Clock::now();
    made = run_tool(ffmpeg_head() + "-framerate 24 -start_number 1 -i " + quoted(root / "frames/frame-%06d.png") + kTail +
                    quoted(root / "png.mkv"));
    if (made.status != 0) die("FFmpeg from PNG: " + made.text);
    png_times.push_back(seconds_since(start));
    start = Clock::now();
    // A raw file has no header, so pixel format, size and rate have to be given before the input.
    made = run_tool(ffmpeg_head() + "-f rawvideo -pix_fmt rgba -s 1920x1080 -framerate 24 -i " + quoted(root / "frames.rgba") +
                    kTail + quoted(root / "raw.mkv"));
    if (made.status != 0) die("FFmpeg from raw frames: " + made.text);
    raw_times.push_back(seconds_since(start));
  }
  double load_after = load_average();
  fs::remove_all(root);

  // Frames divided by median seconds: a median of 12 s gives 240 / 12 = 20 frames per second. In
  // the report a ratio above 1 means the host was faster.
  double host_fps = kFrames / median(host_times);
  double png_fps = kFrames / median(png_times);
  double raw_fps = kFrames / median(raw_times);
  Json report = {
      {"frames", kFrames},
      {"size", "1920x1080"},
      {"runs", runs},
      {"pngMiB", static_cast<double>(png_bytes) / (1 << 20)},
      {"hostFps", host_fps},
      {"ffmpegFromPngFps", png_fps},
      {"ffmpegFromRawFps", raw_fps},
      {"hostVsPng", host_fps / png_fps},
      {"hostVsRaw", host_fps / raw_fps},
      {"framePushMiBPerSecond", static_cast<double>(png_bytes) / (1 << 20) / median(push_times)},
      {"loadAverageBefore", load_before},
      {"loadAverageAfter", load_after},
      {"cores", std::thread::hardware_concurrency()},
  };
  std::cout << report.dump(2) << "\n";
  return 0;
}
