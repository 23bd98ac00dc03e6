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
#include "native_ffmpeg/work_folder.h"
#include "platform/child_process.h"
#include "platform/folder_entries.h"
#include "shell/shell.h"

namespace tavrin::ffmpeg {
namespace {

constexpr std::size_t kCopyPiece = 65'536;
constexpr std::size_t kWriterPiece = 1 << 20;

using shell::fail;

// A staging folder removed with everything in it unless it was kept; a new
// one comes with its lock, which the job takes with it.
class Staging {
 public:
  explicit Staging(std::string path) : path_(std::move(path)) {}
  explicit Staging(WorkFolder folder) : path_(std::move(folder.path)), lock_(std::move(folder.lock)) {}
  ~Staging() {
    if (!kept_) platform::remove_folder_quietly(path_);
  }
  const std::string& path() const { return path_; }
  std::string keep(FfmpegJob& job) {
    kept_ = true;
    if (lock_) job.folder_lock = std::move(lock_);
    return path_;
  }

 private:
  std::string path_;
  platform::UniqueFd lock_;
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

// FFmpeg's standard output copied into the staged output on a thread of its
// own (or, when FFmpeg writes the output file itself, read and counted
// against the same budget). Stopping it closes our end of the pipe even while
// a stray process still holds the other.
struct OutputWriter {
  platform::UniqueFd pipe;
  platform::UniqueFd file;  // none: FFmpeg writes the staged output itself
  std::string message;      // empty: everything was written
  bool fault = false;
  std::atomic<bool> stop{false};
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
      std::optional<std::size_t> got = platform::read_unless_stopped(pipe.get(), std::span(buffer).first(want), stop);
      if (!got) throw shell::CommandFailure(kStopped);
      if (*got == 0) return;
      if (written == kByteBudget) throw shell::CommandFailure(kOverBudget);
      if (file) platform::write_all(file.get(), {buffer.data(), *got});
      written += *got;
    }
  }

  // The writer's outcome as the encode reports it.
  void report() const {
    if (fault) fail(kStopped);
    if (!message.empty()) fail(message);
  }

  static constexpr const char* kStopped = "FFmpeg output writer stopped.";
  static constexpr const char* kOverBudget = "FFmpeg output exceeds its byte budget.";
};

std::string exit_message(const FfmpegJob& job) {
  return job.format == OutputFormat::Hevc
             ? "FFmpeg could not encode HEVC MP4. Confirm it supports libx265 and, for audio, AAC in MP4."
             : "FFmpeg did not finish successfully.";
}

// Runs FFmpeg until it has exited and its output pipe has ended, watched
// every 25 ms against the cancel flag, the deadline and the byte budget. On
// any way out FFmpeg's whole process group is killed and reaped and the
// writer is stopped and joined, so nothing it started outlives the encode.
void run_ffmpeg(const FfmpegJob& job, const OpenedExecutable& program, const std::string& staging,
                Clock::time_point deadline) {
  platform::UniqueFd folder = platform::open_folder(staging);
  auto writer = std::make_shared<OutputWriter>();
  const bool writes_itself = ffmpeg_writes_output_file(job.format);
  if (!writes_itself) writer->file = platform::create_new_file_at(folder.get(), kOutputName, 0600);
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
  std::optional<int> code;
  try {
    for (;;) {
      check_ffmpeg_deadline(job.cancel_flag, deadline);
      if (!joined && writer->done) {
        thread.join();
        joined = true;
        writer->report();
      }
      if (!code) code = child.poll();
      if (code && *code != 0) fail(exit_message(job));
      if (writes_itself) {
        auto written = platform::status_at(folder.get(), kOutputName);
        if (written && written->size > kByteBudget) fail(OutputWriter::kOverBudget);
      }
      if (code && joined) break;
      std::this_thread::sleep_for(kFfmpegPoll);
    }
  } catch (...) {
    child.kill();
    writer->stop = true;
    if (!joined) thread.join();
    child.wait();
    throw;
  }
  // What FFmpeg left running in its group goes with it.
  child.kill();
  child.wait();
}

}  // namespace

void encode_ffmpeg_job(FfmpegJob& job) {
  const Clock::time_point deadline = Clock::now() + job.encode_time;
  std::unique_ptr<Staging> staging;
  if (job.capture) {
    CaptureRecord capture = std::move(*job.capture);
    job.capture.reset();  // a capture is encoded at most once
    staging = std::make_unique<Staging>(capture.capture_folder);
    if (capture.frames_received != job.video.frameCount || capture.audio_received != job.audio.has_value()) {
      fail("Desktop capture is incomplete.");
    }
  } else {
    staging = std::make_unique<Staging>(create_work_folder());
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
  job.staged_output = staging->keep(job);
}

}  // namespace tavrin::ffmpeg
