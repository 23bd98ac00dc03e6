/*
 * Opens and hashes the program an export will run, then questions it through short child runs.
 * Opening yields a descriptor and a digest, and the probes start the child from that descriptor. A
 * probe uses two threads: one drains the child's output while the caller watches for exit,
 * cancellation and time. The version and encoder checks then judge the captured text.
 */
#include "native_ffmpeg/executable.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <thread>

#include "main/project_paths.h"
#include "platform/child_process.h"
#include "shell/shell.h"

namespace tavrin::ffmpeg {
namespace {

// One byte more than is accepted: output of exactly 262,144 bytes passes, while a longer one is
// cut at 262,145 and so still shows that it was too long.
constexpr std::size_t kPipeKeep = 262'145;
constexpr std::size_t kPipeAccept = 262'144;
constexpr auto kProbeTime = std::chrono::seconds(5);

using shell::fail;

std::string folder_of(const std::string& path) {
  std::string folder = app::parent_path(path);
  if (folder.empty()) fail("Missing FFmpeg program folder.");
  return folder;
}

}  // namespace

OpenedExecutable open_ffmpeg_executable(const std::string& path) {
  app::check_no_links(path);
  OpenedExecutable opened;
  auto any = platform::try_open_any(path);
  if (!any) fail(kNotExecutable);
  if (!platform::is_regular(any->get())) {
    if (platform::is_folder(any->get())) fail("Invalid FFmpeg executable size.");
    fail(kNotExecutable);
  }
  // Made from the handle whose kind was just checked, not from the path again, so both refer to
  // the same file.
  opened.file = platform::reopen_for_reading(any->get());
  if (!platform::may_execute(opened.file.get())) fail(kNotExecutable);
  std::uint64_t size = platform::file_size(opened.file.get());
  if (size < 1 || size > kByteBudget) fail("Invalid FFmpeg executable size.");

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
  std::vector<std::uint8_t> block(65'536);
  std::uint64_t total = 0;
  // Reads on past the recorded size, so growth is caught as well as shrinking: 100 bytes recorded
  // and 150 read fails below. The budget keeps an ever-growing file from holding the loop.
  while (total <= kByteBudget) {
    std::size_t got = platform::read_at(opened.file.get(), block, total);
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), block.data(), got);
    total += got;
  }
  if (total != size) fail("FFmpeg executable changed during selection.");
  unsigned length = 0;
  EVP_DigestFinal_ex(context.get(), opened.digest.data(), &length);
  return opened;
}

std::string read_pipe_capped(int fd, const std::atomic<bool>& stop) {
  std::string out;
  char buffer[16'384];
  while (out.size() < kPipeKeep) {
    // Sixteen full reads of 16,384 make 262,144 bytes, so the next one asks for a single byte.
    std::size_t want = std::min(sizeof buffer, kPipeKeep - out.size());
    std::optional<std::size_t> got = platform::read_unless_stopped(fd, std::span(buffer, want), stop);
    if (!got || *got == 0) break;
    out.append(buffer, *got);
  }
  return out;
}

ProbeResult run_ffmpeg_probe(const OpenedExecutable& program, const std::string& path,
                             const std::vector<std::string>& arguments, const CancelFlag& cancel) {
  auto deadline = Clock::now() + kProbeTime;
  check_ffmpeg_deadline(cancel, deadline);
  platform::ChildProcess child({program.file.get(), path, arguments, folder_of(path)});
  // The reader owns the pipe until it ends or the probe stops it.
  struct Reading {
    platform::UniqueFd pipe;
    std::string bytes;
    std::string error;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
  };
  // The reader alone writes the two strings, and they are looked at here only after the join.
  auto reading = std::make_shared<Reading>();
  reading->pipe = child.take_output();
  std::thread reader([reading] {
    try {
      reading->bytes = read_pipe_capped(reading->pipe.get(), reading->stop);
    } catch (const std::exception& error) {
      // An exception leaving the thread would end the whole process, so its text is carried over
      // and thrown by the caller.
      reading->error = error.what();
    }
    // With our end closed, a program that writes beyond the cap meets a broken pipe instead of
    // blocking on a full one.
    reading->pipe.reset();
    reading->done = true;
  });
  std::optional<int> code;
  try {
    for (;;) {
      check_ffmpeg_deadline(cancel, deadline);
      if (!code) code = child.poll();
      // An exit alone may leave output unread, and a finished reader alone gives no exit code.
      if (code && reading->done) break;
      std::this_thread::sleep_for(kFfmpegPoll);
    }
  } catch (...) {
    // The whole process group goes, and the reader lets go of the pipe that a
    // process outside it may still hold.
    child.kill();
    reading->stop = true;
    reader.join();
    child.wait();
    throw;
  }
  reader.join();
  child.kill();  // whatever the program left running in its group
  child.wait();
  if (!reading->error.empty()) fail(reading->error);
  return {*code, std::move(reading->bytes)};
}

void probe_ffmpeg_version(const OpenedExecutable& program, const std::string& path, const CancelFlag& cancel) {
  ProbeResult result = run_ffmpeg_probe(program, path, {"-hide_banner", "-version"}, cancel);
  if (result.exit_code != 0 || result.output.size() > kPipeAccept || result.output.rfind("ffmpeg version ", 0) != 0) {
    fail(kNotFFmpeg);
  }
}

void probe_ffmpeg_encoders(const OpenedExecutable& program, const std::string& path, const CancelFlag& cancel) {
  ProbeResult result = run_ffmpeg_probe(program, path, {"-hide_banner", "-encoders"}, cancel);
  if (result.exit_code != 0) fail(kNoLibx265);
  if (result.output.size() > kPipeAccept) fail("FFmpeg encoder list exceeded its byte budget.");
  if (!encoder_list_has_libx265(result.output)) fail(kNoLibx265);
}

bool encoder_list_has_libx265(std::string_view list) {
  std::istringstream lines{std::string(list)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first, second;
    if (!(words >> first >> second)) continue;
    // Matches a line such as " V....D libx265 ...": six flag characters starting with V for video,
    // then the exact name. The legend line " V..... = Video" fails because its second word is "=".
    if (first.size() == 6 && first[0] == 'V' && second == "libx265") return true;
  }
  return false;
}

}  // namespace tavrin::ffmpeg
