/*
 * Takes in the sound and pictures of a captured export one request at a time. The job's capture
 * record is the shared state: it counts frames and bytes and notes whether the sound has arrived,
 * and so fixes what may come next. A body is checked in full before it is written, and the record
 * changes after the write, so a refused or failed one does not advance it.
 */
#include "native_ffmpeg/capture.h"

#include <algorithm>
#include <array>

#include "platform/files.h"
#include "shell/shell.h"

namespace tavrin::ffmpeg {
namespace {

constexpr std::array<std::uint8_t, 16> kPngStart = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,
                                                     0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52};
constexpr std::array<std::uint8_t, 12> kPngEnd = {0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
const char* kBadFrame = "Invalid, out-of-order or over-budget desktop PNG frame.";

std::uint32_t big_endian(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}
std::uint32_t little_endian(const std::uint8_t* at, int bytes) {
  std::uint32_t value = 0;
  // Goes from the last byte to the first, so at must have at least that many bytes; 80 BB in
  // hexadecimal gives 48000.
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

void write_new_file(const std::string& folder, const std::string& name, std::span<const std::uint8_t> body) {
  platform::UniqueFd held = platform::open_folder(folder);
  platform::UniqueFd file = platform::create_new_file_at(held.get(), name, 0600);
  platform::write_all(file.get(), {reinterpret_cast<const char*>(body.data()), body.size()});
}

}  // namespace

bool is_png_head(std::span<const std::uint8_t> head, std::uint32_t width, std::uint32_t height) {
  // Size is tested first because the later reads reach byte 24: 16 fixed bytes, then width and
  // height with 4 each.
  return head.size() >= 24 && std::equal(kPngStart.begin(), kPngStart.end(), head.begin()) &&
         big_endian(head.data() + 16) == width && big_endian(head.data() + 20) == height;
}

bool is_png_tail(std::span<const std::uint8_t> tail) {
  return tail.size() >= 12 && std::equal(kPngEnd.begin(), kPngEnd.end(), tail.end() - 12);
}

void accept_capture_frame(FfmpegJob& job, std::uint32_t number, std::span<const std::uint8_t> body) {
  if (!job.capture) throw shell::CommandFailure("This FFmpeg job does not accept captured frames.");
  CaptureRecord& capture = *job.capture;
  // The whole sound file is set aside from the budget, so frames can use what remains.
  std::uint64_t budget = kByteBudget - (job.audio ? job.audio->wav_bytes() : 0);
  // Number must be the next in line: with a first number of 1 and 3 frames received, 4 is
  // accepted, while a repeat or a gap is refused. The minimum of 45 bytes keeps the 24 checked at
  // the start and the 12 at the end from overlapping.
  bool ok = capture.frames_received < job.video.frameCount && (!job.audio || capture.audio_received) &&
            body.size() >= 45 && std::uint64_t{number} == std::uint64_t{job.video.firstNumber} + capture.frames_received &&
            capture.bytes_received + body.size() <= budget && is_png_head(body, job.video.width, job.video.height) &&
            is_png_tail(body);
  if (!ok) throw shell::CommandFailure(kBadFrame);
  write_new_file(capture.capture_folder, frame_file_name(number), body);
  capture.frames_received += 1;
  capture.bytes_received += body.size();
}

void check_capture_wav_header(std::span<const std::uint8_t> header, std::uint64_t frames, std::uint16_t channels) {
  // One second of stereo, 48000 frames, gives 192000 data bytes and a RIFF size of 192036, which
  // must fit 32 bits.
  std::uint64_t data = frames * channels * 2;
  auto text = [&](std::size_t at, const char* expected) {
    return std::equal(expected, expected + std::char_traits<char>::length(expected), header.begin() + at);
  };
  // The size test has to stay first, since the others read up to byte 44 without checks of their
  // own.
  bool ok = header.size() >= 44 && data + 36 <= 0xFFFF'FFFFull && text(0, "RIFF") &&
            little_endian(header.data() + 4, 4) == 36 + data && text(8, "WAVEfmt ") &&
            little_endian(header.data() + 16, 4) == 16 && little_endian(header.data() + 20, 2) == 1 &&
            little_endian(header.data() + 22, 2) == channels && little_endian(header.data() + 24, 4) == 48'000 &&
            little_endian(header.data() + 28, 4) == 48'000u * channels * 2 &&
            little_endian(header.data() + 32, 2) == channels * 2u && little_endian(header.data() + 34, 2) == 16 &&
            text(36, "data") && little_endian(header.data() + 40, 4) == data;
  if (!ok) throw shell::CommandFailure(kBadWavHeader);
}

void accept_capture_audio(FfmpegJob& job, std::span<const std::uint8_t> body) {
  if (!job.audio) throw shell::CommandFailure("This capture is silent.");
  if (!job.capture) throw shell::CommandFailure("This job uses extracted audio.");
  CaptureRecord& capture = *job.capture;
  // Sound is taken once, before any frame, and at exactly the size the job foresees.
  if (capture.audio_received || capture.frames_received > 0 || body.size() != job.audio->wav_bytes()) {
    throw shell::CommandFailure("Invalid, duplicate or out-of-order desktop WAV input.");
  }
  check_capture_wav_header(body, job.audio->frames, job.audio->channels);
  write_new_file(capture.capture_folder, "audio.wav", body);
  capture.audio_received = true;
}

}  // namespace tavrin::ffmpeg
