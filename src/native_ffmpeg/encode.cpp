#include "native_ffmpeg/encode.h"

#include <unistd.h>

#include <thread>
#include <vector>

#include "main/project_paths.h"
#include "native_ffmpeg/avi/avi_output.h"
#include "native_ffmpeg/capture.h"
#include "native_ffmpeg/command_line.h"
#include "native_ffmpeg/executable.h"
#include "native_ffmpeg/output_check.h"
#include "native_ffmpeg/read_exact.h"
#include "platform/child_process.h"
#include "shell/shell.h"

namespace tavrin::ffmpeg {
namespace {

constexpr auto kEncodeTime = std::chrono::seconds(60);
constexpr std::size_t kCopyPiece = 65'536;
constexpr std::size_t kWriterPiece = 1 << 20;

using shell::fail;

// A staging folder removed with everything in it unless it was kept.
class Staging {
 public:
  explicit Staging(std::string path) : path_(std::move(path)) {}
  ~Staging() {
    if (!kept_) platform::remove_folder_quietly(path_);
  }
  const std::string& path() const { return path_; }
  std::string keep() {
    kept_ = true;
    return path_;
  }

 private:
  std::string path_;
  bool kept_ = false;
};

struct OpenedInput {
  platform::UniqueFd file;
  std::uint64_t size = 0;
};

OpenedInput open_input(const std::string& path, const char* not_a_file) {
  app::check_no_links(path);
  auto any = platform::try_open_any(path);
  if (!any) throw platform::OsError(ENOENT);
  if (!platform::is_regular(any->get())) fail(not_a_file);
  OpenedInput input;
  input.file = platform::reopen_for_reading(any->get());
  input.size = platform::file_size(input.file.get());
  return input;
}

// Copies the already-read head and then the rest of the source from
// `offset`, in 64 KiB pieces with a deadline check before each; the source
// must end exactly at `size`.
void copy_staged(const OpenedInput& source, std::span<const std::uint8_t> head, const std::string& folder,
                 const std::string& name, const FfmpegJob& job, Clock::time_point deadline) {
  platform::UniqueFd held = platform::open_folder(folder);
  platform::UniqueFd target = platform::create_new_file_at(held.get(), name, 0600);
  platform::write_all(target.get(), {reinterpret_cast<const char*>(head.data()), head.size()});
  std::vector<std::uint8_t> buffer(kCopyPiece);
  for (std::uint64_t offset = head.size(); offset < source.size;) {
    check_ffmpeg_deadline(job.cancel_flag, deadline);
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, source.size - offset));
    if (platform::read_at(source.file.get(), std::span(buffer).first(want), offset) != want) {
      fail("failed to fill whole buffer");
    }
    platform::write_all(target.get(), {reinterpret_cast<const char*>(buffer.data()), want});
    offset += want;
  }
  std::uint8_t extra = 0;
  if (platform::read_at(source.file.get(), std::span(&extra, 1), source.size) != 0) {
    fail("FFmpeg input changed while staging.");
  }
}

void stage_bundle(const FfmpegJob& job, const std::string& staging, Clock::time_point deadline) {
  const char* over_budget = "FFmpeg PNG input exceeds its size budget or is incomplete.";
  std::uint64_t budget = kByteBudget - (job.audio ? job.audio->wav_bytes() : 0);
  std::uint64_t staged = 0;
  for (std::uint32_t i = 0; i < job.video.frameCount; ++i) {
    check_ffmpeg_deadline(job.cancel_flag, deadline);
    std::string name = frame_file_name(std::uint64_t{job.video.firstNumber} + i);
    OpenedInput source = open_input(job.input_folder + "/" + name, over_budget);
    if (source.size < 45 || source.size > budget - staged) fail(over_budget);
    std::array<std::uint8_t, 24> head{};
    std::array<std::uint8_t, 12> tail{};
    if (!read_exact_at(source.file.get(), head, 0) || !is_png_head(head, job.video.width, job.video.height)) {
      fail(name + " has unexpected dimensions or is not a PNG.");
    }
    if (!read_exact_at(source.file.get(), tail, source.size - 12) || !is_png_tail(tail)) fail(name + " is incomplete.");
    copy_staged(source, head, staging, name, job, deadline);
    staged += source.size;
  }
  if (!job.audio) return;
  check_ffmpeg_deadline(job.cancel_flag, deadline);
  const char* wrong_length = "Mixed WAV length does not match the declared sample range.";
  OpenedInput source = open_input(job.input_folder + "/audio.wav", wrong_length);
  if (source.size != job.audio->wav_bytes()) fail(wrong_length);
  std::array<std::uint8_t, 44> header{};
  if (!read_exact_at(source.file.get(), header, 0)) fail("failed to fill whole buffer");
  check_capture_wav_header(header, job.audio->frames, job.audio->channels);
  copy_staged(source, header, staging, "audio.wav", job, deadline);
}

// FFmpeg's standard output copied into the staged output on a thread of its own.
struct OutputWriter {
  platform::UniqueFd pipe;
  platform::UniqueFd file;
  std::string message;  // empty: everything was written
  bool fault = false;
  std::atomic<bool> done{false};

  void run() {
    try {
      write_ffmpeg_output();
    } catch (const std::runtime_error& error) {
      message = error.what();
    } catch (...) {
      fault = true;
    }
    pipe.reset();
    file.reset();
    done = true;
  }

  void write_ffmpeg_output() {
    std::vector<char> buffer(kWriterPiece);
    std::uint64_t written = 0;
    for (;;) {
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), kByteBudget - written));
      if (want == 0) want = 1;  // one byte past the budget tells whether more was coming
      ssize_t got = ::read(pipe.get(), buffer.data(), want);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw platform::OsError(errno);
      if (got == 0) return;
      if (written == kByteBudget) throw shell::CommandFailure("FFmpeg output exceeds its byte budget.");
      platform::write_all(file.get(), {buffer.data(), static_cast<std::size_t>(got)});
      written += static_cast<std::uint64_t>(got);
    }
  }

  // The writer's outcome as the encode reports it.
  void report() const {
    if (fault) fail("FFmpeg output writer stopped.");
    if (!message.empty()) fail(message);
  }
};

std::string exit_message(const FfmpegJob& job) {
  return job.format == OutputFormat::Hevc
             ? "FFmpeg could not encode HEVC MP4. Confirm it supports libx265 and, for audio, AAC in MP4."
             : "FFmpeg did not finish successfully.";
}

void run_ffmpeg(const FfmpegJob& job, const OpenedExecutable& program, const std::string& staging,
                Clock::time_point deadline) {
  platform::UniqueFd folder = platform::open_folder(staging);
  auto writer = std::make_shared<OutputWriter>();
  writer->file = platform::create_new_file_at(folder.get(), kOutputName, 0600);
  FfmpegCommand command = build_ffmpeg_command(job, staging);
  platform::ChildProcess child({program.file.get(), command.program, command.arguments, command.working_folder});
  writer->pipe = child.take_output();
  std::thread thread;
  try {
    thread = std::thread([writer] { writer->run(); });
  } catch (const std::system_error&) {
    fail("FFmpeg output writer could not start.");  // the child is killed and reaped by its owner
  }
  bool joined = false;
  try {
    for (;;) {
      check_ffmpeg_deadline(job.cancel_flag, deadline);
      if (!joined && writer->done) {
        thread.join();
        joined = true;
        writer->report();
      }
      std::optional<int> code = child.poll();
      if (code && *code == 0) break;
      if (code) fail(exit_message(job));
      std::this_thread::sleep_for(kFfmpegPoll);
    }
  } catch (...) {
    child.kill();
    try {
      child.wait();
    } catch (const platform::OsError&) {
      if (!joined) thread.detach();
      throw;
    }
    if (!joined) thread.join();
    throw;
  }
  if (!joined) thread.join();
  writer->report();
}

}  // namespace

void encode_ffmpeg_job(FfmpegJob& job) {
  const Clock::time_point deadline = Clock::now() + kEncodeTime;
  std::unique_ptr<Staging> staging;
  if (job.capture) {
    CaptureRecord capture = std::move(*job.capture);
    job.capture.reset();  // a capture is encoded at most once
    staging = std::make_unique<Staging>(capture.capture_folder);
    if (capture.frames_received != job.video.frameCount || capture.audio_received != job.audio.has_value()) {
      fail("Desktop capture is incomplete.");
    }
  } else {
    staging = std::make_unique<Staging>(platform::create_unique_folder(platform::temporary_folder(), "tavrin-ffmpeg-"));
    stage_bundle(job, staging->path(), deadline);
  }
  OpenedExecutable program = open_ffmpeg_executable(job.executable);
  if (program.digest != job.executable_digest) fail("The selected FFmpeg executable changed.");
  check_ffmpeg_deadline(job.cancel_flag, deadline);
  run_ffmpeg(job, program, staging->path(), deadline);
  check_ffmpeg_deadline(job.cancel_flag, deadline);
  std::string output = staging->path() + "/" + kOutputName;
  if (job.format == OutputFormat::Avi) check_avi_output(output, job, deadline);
  check_ffmpeg_output(job, output, deadline);
  if (job.staged_output) platform::remove_folder_quietly(*job.staged_output);
  job.staged_output = staging->keep();
}

}  // namespace tavrin::ffmpeg
