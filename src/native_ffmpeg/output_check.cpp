#include "native_ffmpeg/output_check.h"

#include <array>
#include <cstring>
#include <vector>

#include "main/project_paths.h"
#include "native_ffmpeg/avi/avi_output.h"
#include "native_ffmpeg/read_exact.h"
#include "shell/shell.h"

namespace tavrin::ffmpeg {
namespace {

using shell::fail;

std::uint32_t big_endian(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

}  // namespace

void check_mp4_output(const FfmpegJob& job, int file, std::uint64_t size, Clock::time_point deadline) {
  bool mov = job.format == OutputFormat::QuickTime;
  const std::string message = std::string("FFmpeg returned invalid ") + (mov ? "QuickTime MOV" : "HEVC MP4") + " output.";
  const char* brand = mov ? "qt  " : "isom";
  // Expected order: ftyp, moov, moof, then mdat followed by moof or a final mfra.
  enum class Next { Ftyp, Moov, FirstMoof, Mdat, MoofOrMfra } next = Next::Ftyp;
  std::uint64_t offset = 0, fragments = 0;
  while (true) {
    check_ffmpeg_deadline(job.cancel_flag, deadline);
    if (size - offset < 8) fail(message);
    std::array<std::uint8_t, 12> head{};
    if (!read_exact_at(file, std::span(head).first(8), offset)) fail(message);
    std::uint64_t box = big_endian(head.data());
    std::string type(reinterpret_cast<const char*>(head.data() + 4), 4);
    if (box <= 8 || box > size - offset) fail(message);
    if (type == "ftyp") {
      if (next != Next::Ftyp || box < 16) fail(message);
      if (!read_exact_at(file, std::span(head).subspan(8, 4), offset + 8) || std::memcmp(head.data() + 8, brand, 4) != 0) {
        fail(message);
      }
      next = Next::Moov;
    } else if (type == "moov" && next == Next::Moov) {
      next = Next::FirstMoof;
    } else if (type == "moof" && (next == Next::FirstMoof || next == Next::MoofOrMfra)) {
      if (++fragments > job.video.frameCount) fail(message);
      next = Next::Mdat;
    } else if (type == "mdat" && next == Next::Mdat) {
      next = Next::MoofOrMfra;
    } else if (type == "mfra" && next == Next::MoofOrMfra) {
      if (offset + box != size) fail(message);
      return;
    } else {
      fail(message);
    }
    offset += box;
  }
}

void check_mpeg_ps_output(bool with_sound, const CancelFlag& cancel, int file, std::uint64_t size,
                          Clock::time_point deadline) {
  const char* message = "FFmpeg returned an invalid MPEG-2 program stream.";
  if (size % 2048 != 0) fail(message);
  std::vector<std::uint8_t> buffer(65'536);
  bool system_header = false, video = false, private_stream = false;
  for (std::uint64_t base = 0; base < size; base += buffer.size()) {
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - base));
    if (!read_exact_at(file, std::span(buffer).first(length), base)) fail(message);
    for (std::size_t at = 0; at < length; at += 2048) {
      check_ffmpeg_deadline(cancel, deadline);
      const std::uint8_t* pack = buffer.data() + at;
      if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA || (pack[4] & 0xC4) != 0x44) fail(message);
      std::size_t position = 14 + (pack[13] & 7);
      while (position < 2048) {
        if (position > 2042 || pack[position] != 0 || pack[position + 1] != 0 || pack[position + 2] != 1) fail(message);
        std::uint8_t stream = pack[position + 3];
        if (stream == 0xBB) system_header = true;
        else if (stream == 0xBD) private_stream = true;
        else if (stream == 0xE0) video = true;
        else if (stream != 0xBE) fail(message);
        position += 6 + (std::size_t{pack[position + 4]} << 8 | pack[position + 5]);
      }
      if (position != 2048) fail(message);
    }
  }
  if (!system_header || !video || private_stream != with_sound) fail(message);
}

CheckedOutput check_ffmpeg_output(const FfmpegJob& job, const std::string& path, Clock::time_point deadline) {
  app::check_no_links(path);
  auto any = platform::try_open_any(path);
  if (!any) throw platform::OsError(ENOENT);
  CheckedOutput out;
  if (!platform::is_regular(any->get())) fail("FFmpeg returned an invalid output size.");
  out.file = platform::reopen_for_reading(any->get());
  out.size = platform::file_size(out.file.get());
  if (out.size < 5 || out.size > kByteBudget) fail("FFmpeg returned an invalid output size.");
  switch (job.format) {
    case OutputFormat::Matroska: {
      std::array<std::uint8_t, 4> magic{};
      if (!read_exact_at(out.file.get(), magic, 0) || magic != std::array<std::uint8_t, 4>{0x1A, 0x45, 0xDF, 0xA3}) {
        fail("FFmpeg returned invalid Matroska output.");
      }
      break;
    }
    case OutputFormat::QuickTime:
    case OutputFormat::Hevc:
      check_mp4_output(job, out.file.get(), out.size, deadline);
      break;
    case OutputFormat::Avi:
      verify_avi_output(out.file.get(), out.size, job, deadline);
      break;
    case OutputFormat::Mpeg:
      check_mpeg_ps_output(job.audio.has_value(), job.cancel_flag, out.file.get(), out.size, deadline);
      break;
  }
  return out;
}

}  // namespace tavrin::ffmpeg
