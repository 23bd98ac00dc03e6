/*
 * Turns a streamed AVI into a complete one and checks complete ones. Both entry points first
 * locate the headers and the movie list, then compare the header fields with the job; Mode says
 * whether placeholders or final values are expected. The completion pass goes on to walk the movie
 * chunks, appending one index entry for each, and patches the headers once the totals agree.
 * Layout carries the file offsets from the first step to the later checks and patches.
 */
#include "native_ffmpeg/avi/avi_output.h"

#include <fcntl.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "main/project_paths.h"
#include "native_ffmpeg/read_exact.h"
#include "platform/files.h"
#include "shell/shell.h"

namespace tavrin::ffmpeg {
namespace {

// Stands in the RIFF and movie list sizes of a streamed file, where the completion pass requires
// it and the strict check refuses it in the movie list.
constexpr std::uint32_t kUnset = 0xFFFF'FFFF;
// Accepted besides 0 as the stream length in a file that is not yet completed.
constexpr std::uint32_t kStreamedLength = 1u << 30;
// Serves twice: as the index flag in the main header and as the flags of each index entry, where
// AVI reads the same bit as a key frame.
constexpr std::uint32_t kHasIndex = 0x10;

enum class Mode { Completion, Strict };

[[noreturn]] void invalid() { throw shell::CommandFailure(kInvalidAvi); }

struct Chunk {
  std::array<char, 4> id{};
  std::uint32_t size = 0;
  bool is(const char* name) const { return std::memcmp(id.data(), name, 4) == 0; }
  // Header, data and the pad byte after odd data: size 5 gives 8 + 5 + 1 = 14. The sum is 64 bits
  // wide, so a size near the 32-bit limit cannot wrap.
  std::uint64_t padded() const { return 8 + std::uint64_t{size} + (size & 1); }
};

// RIFF numbers are little-endian: the bytes 10 00 00 00 in hexadecimal give 16.
std::uint32_t u32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

// The 8 bytes of a chunk at `offset`, which must lie within `limit`.
Chunk read_riff_chunk_header(int file, std::uint64_t offset, std::uint64_t limit) {
  if (offset + 8 > limit) invalid();
  std::array<std::uint8_t, 8> bytes{};
  if (!read_exact_at(file, bytes, offset)) invalid();
  Chunk chunk;
  std::memcpy(chunk.id.data(), bytes.data(), 4);
  chunk.size = u32(bytes.data() + 4);
  return chunk;
}

// The padded end of a chunk, which must lie within `limit`.
std::uint64_t next_riff_chunk(std::uint64_t offset, const Chunk& chunk, std::uint64_t limit) {
  std::uint64_t end = offset + chunk.padded();
  if (end > limit) invalid();
  return end;
}

// The buffer holds 12 bytes, so count must not exceed that. A read that does not succeed counts as
// a mismatch here instead of throwing.
bool bytes_are(int file, std::uint64_t offset, const char* expected, std::size_t count) {
  std::array<std::uint8_t, 12> bytes{};
  return read_exact_at(file, std::span(bytes).first(count), offset) && std::memcmp(bytes.data(), expected, count) == 0;
}

std::uint32_t read_u32_at(int file, std::uint64_t offset) {
  std::array<std::uint8_t, 4> bytes{};
  if (!read_exact_at(file, bytes, offset)) invalid();
  return u32(bytes.data());
}

// Header offsets point at the data behind the chunk header, ready for adding field offsets; movie
// points at the "LIST" tag itself.
struct Layout {
  std::uint64_t main_header = 0;
  std::uint64_t video_header = 0;
  std::optional<std::uint64_t> audio_header;
  std::uint64_t movie = 0;
  std::uint32_t movie_size = 0;
};

// Walks the chunks inside "hdrl". One FFV1 video stream must come first and at most one PCM sound
// stream may follow; another stream in this form, or the wrong order, is invalid. Chunks of other
// kinds are stepped over.
void read_header_list(int file, std::uint64_t start, std::uint64_t end, Layout& layout, bool& main_found,
                      bool& video_found, const FfmpegJob& job, Clock::time_point deadline) {
  for (std::uint64_t offset = start; offset < end;) {
    check_ffmpeg_deadline(job.cancel_flag, deadline);
    Chunk chunk = read_riff_chunk_header(file, offset, end);
    std::uint64_t next = next_riff_chunk(offset, chunk, end);
    if (chunk.is("avih") && chunk.size == 56 && !main_found) {
      main_found = true;
      layout.main_header = offset + 8;
    } else if (chunk.is("LIST") && chunk.size >= 68 && bytes_are(file, offset + 8, "strlstrh\x38\0\0\0", 12)) {
      std::array<std::uint8_t, 8> kind{};
      if (!read_exact_at(file, kind, offset + 20)) invalid();
      if (std::memcmp(kind.data(), "vidsFFV1", 8) == 0 && !video_found && !layout.audio_header) {
        video_found = true;
        // The stream header's data starts 20 bytes in: 8 for the list header, 4 for "strl" and 8
        // for the "strh" header.
        layout.video_header = offset + 20;
      } else if (std::memcmp(kind.data(), "auds\x01\0\0\0", 8) == 0 && video_found && !layout.audio_header) {
        layout.audio_header = offset + 20;
      } else {
        invalid();
      }
    }
    offset = next;
  }
}

Layout read_avi_layout(int file, std::uint64_t length, Mode mode, const FfmpegJob& job, Clock::time_point deadline) {
  if (length < 12 || !bytes_are(file, 0, "RIFF", 4) || !bytes_are(file, 8, "AVI ", 4)) invalid();
  std::uint32_t riff = read_u32_at(file, 4);
  // A finished size leaves out the first 8 bytes, so a file of 1000 bytes must say 992.
  if (mode == Mode::Completion ? riff != kUnset : riff != length - 8) invalid();
  Layout layout;
  bool main_found = false, video_found = false;
  // Needs no end condition: each round moves on by at least 8 bytes, and reading a header past the
  // end of the file throws.
  for (std::uint64_t offset = 12;;) {
    check_ffmpeg_deadline(job.cancel_flag, deadline);
    Chunk chunk = read_riff_chunk_header(file, offset, length);
    if (chunk.is("LIST") && chunk.size >= 4) {
      if (offset + 12 > length) invalid();
      // Tested before next_riff_chunk is called, because the placeholder size of a streamed movie
      // list would reach past the file and be refused there.
      if (bytes_are(file, offset + 8, "movi", 4)) {
        if (mode == Mode::Completion ? chunk.size != kUnset : chunk.size == kUnset) invalid();
        if (!main_found || !video_found) invalid();
        layout.movie = offset;
        layout.movie_size = chunk.size;
        return layout;
      }
      if (bytes_are(file, offset + 8, "hdrl", 4) && !main_found) {
        std::uint64_t end = next_riff_chunk(offset, chunk, length);
        read_header_list(file, offset + 12, end, layout, main_found, video_found, job, deadline);
        offset = end;
        continue;
      }
    }
    offset = next_riff_chunk(offset, chunk, length);
  }
}

// Compares the fields with the job at their fixed offsets within each header. Frame count, index
// flag and stream lengths depend on the mode; picture size, stream count and rates must match in
// both.
void check_avi_headers(int file, const Layout& layout, Mode mode, const FfmpegJob& job) {
  std::array<std::uint8_t, 48> bytes{};
  if (!read_exact_at(file, std::span(bytes).first(40), layout.main_header)) invalid();
  std::uint32_t flags = u32(&bytes[12]);
  bool complete = mode == Mode::Strict;
  if (((flags & kHasIndex) != 0) != complete) invalid();
  if (u32(&bytes[16]) != (complete ? job.video.frameCount : 0)) invalid();
  if (u32(&bytes[24]) != (job.audio ? 2u : 1u) || u32(&bytes[32]) != job.video.width ||
      u32(&bytes[36]) != job.video.height) {
    invalid();
  }
  auto length_ok = [&](std::uint32_t length, std::uint64_t expected) {
    return complete ? length == expected : (length == 0 || length == kStreamedLength);
  };
  if (!read_exact_at(file, std::span(bytes).first(36), layout.video_header)) invalid();
  std::uint32_t scale = u32(&bytes[20]), rate = u32(&bytes[24]);
  // Cross-multiplied so that equal fractions match without rounding: 60000/2002 passes for
  // 30000/1001, as both products are 60,060,000. Zero scale is refused first, since 0/0 would
  // otherwise match every rate.
  if (scale == 0 || std::uint64_t{rate} * job.video.frameRate.denominator !=
                        std::uint64_t{scale} * job.video.frameRate.numerator) {
    invalid();
  }
  if (!length_ok(u32(&bytes[32]), job.video.frameCount)) invalid();
  if (layout.audio_header.has_value() != job.audio.has_value()) invalid();
  if (job.audio) {
    if (!read_exact_at(file, std::span(bytes).first(48), *layout.audio_header)) invalid();
    // With a scale of 1 the rate is the sample rate itself and the length counts sample frames.
    // The last field is the bytes per sample frame, 4 for 16-bit stereo.
    if (u32(&bytes[20]) != 1 || u32(&bytes[24]) != job.audio->sampleRate || !length_ok(u32(&bytes[32]), job.audio->frames) ||
        u32(&bytes[44]) != 2u * job.audio->channels) {
      invalid();
    }
  }
}

// Appends through an 8 KiB buffer.
class IndexWriter {
 public:
  // The destructor writes nothing, so the owner must call flush after the last add.
  explicit IndexWriter(int file) : file_(file) {}
  void add(std::span<const std::uint8_t> bytes) {
    if (buffer_.size() + bytes.size() > 8192) flush();
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  }
  void add_u32(std::uint32_t value) {
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    add(bytes);
  }
  void flush() {
    platform::write_all(file_, {reinterpret_cast<const char*>(buffer_.data()), buffer_.size()});
    buffer_.clear();
  }

 private:
  int file_;
  std::vector<std::uint8_t> buffer_;
};

void write_u32_at(int file, std::uint64_t offset, std::uint32_t value) {
  std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                           static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  platform::write_all_at(file, {reinterpret_cast<const char*>(bytes), 4}, offset);
}

}  // namespace

void check_avi_output(const std::string& path, const FfmpegJob& job, Clock::time_point deadline) {
  app::check_no_links(path);
  auto any = platform::try_open_any(path);
  if (!any) throw platform::OsError(ENOENT);
  // Reading and writing both reopen the file already held, so a path that changes meanwhile cannot
  // split them between two files.
  platform::UniqueFd file = platform::reopen_for_reading(any->get());
  std::uint64_t length = platform::file_size(file.get());
  if (length < 12 || length > kByteBudget) invalid();
  Layout layout = read_avi_layout(file.get(), length, Mode::Completion, job, deadline);
  check_avi_headers(file.get(), layout, Mode::Completion, job);

  // Room for the 8-byte index header is checked before the first write; the loop checks again with
  // each entry.
  if (length + 8 > kByteBudget) throw shell::CommandFailure(kAviIndexBudget);
  platform::UniqueFd out = platform::reopen_for_writing_at_end(any->get());
  IndexWriter index(out.get());
  // The zero size is replaced at the very end, when the number of entries is known.
  index.add(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("idx1\0\0\0\0"), 8));
  std::uint64_t frames = 0, sound = 0, entries = 0;
  const std::uint64_t sample_bytes = job.audio ? 2u * job.audio->channels : 0;
  const std::uint64_t sound_total = job.audio ? sample_bytes * job.audio->frames : 0;
  // Starts behind the list header and "movi", 12 bytes in. The bound is the length measured before
  // the index was appended, so the walk does not run into its own output.
  for (std::uint64_t offset = layout.movie + 12; offset < length;) {
    check_ffmpeg_deadline(job.cancel_flag, deadline);
    Chunk chunk = read_riff_chunk_header(file.get(), offset, length);
    std::uint64_t next = next_riff_chunk(offset, chunk, length);
    if (chunk.is("00dc")) {
      if (chunk.size < 1 || frames >= job.video.frameCount) invalid();
      ++frames;
    } else if (chunk.is("01wb")) {
      // Sound must come in whole sample frames and stay within the job's total. The test for a
      // silent job comes first, which keeps the remainder from dividing by zero.
      if (!job.audio || chunk.size < 1 || chunk.size % sample_bytes != 0 || sound + chunk.size > sound_total) invalid();
      sound += chunk.size;
    } else {
      invalid();
    }
    ++entries;
    if (entries * 16 + length + 8 > kByteBudget) throw shell::CommandFailure(kAviIndexBudget);
    index.add(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(chunk.id.data()), 4));
    index.add_u32(kHasIndex);
    // Index offsets count from the "movi" tag, so the first chunk, 12 bytes into the list, gets 4.
    index.add_u32(static_cast<std::uint32_t>(offset - (layout.movie + 8)));
    index.add_u32(chunk.size);
    offset = next;
  }
  // The loop refuses a surplus; this catches frames or sound that are missing.
  if (frames != job.video.frameCount || sound != sound_total) invalid();
  index.flush();
  check_ffmpeg_deadline(job.cancel_flag, deadline);
  std::array<std::uint8_t, 4> flags{};
  if (!read_exact_at(file.get(), flags, layout.main_header + 12)) invalid();
  // The file grows by 8 + 16 bytes per entry and the size leaves out 8, so the eights cancel:
  // 10000 bytes with 3 entries end at 10056 and the field says 10048.
  write_u32_at(out.get(), 4, static_cast<std::uint32_t>(length + 16 * entries));
  write_u32_at(out.get(), layout.main_header + 12, u32(flags.data()) | kHasIndex);
  write_u32_at(out.get(), layout.main_header + 16, job.video.frameCount);
  write_u32_at(out.get(), layout.video_header + 32, job.video.frameCount);
  if (job.audio) write_u32_at(out.get(), *layout.audio_header + 32, static_cast<std::uint32_t>(job.audio->frames));
  // From behind the list header to the old end of the file, which is where the index begins.
  write_u32_at(out.get(), layout.movie + 4, static_cast<std::uint32_t>(length - layout.movie - 8));
  write_u32_at(out.get(), length + 4, static_cast<std::uint32_t>(16 * entries));
}

void verify_avi_output(int file, std::uint64_t length, const FfmpegJob& job, Clock::time_point deadline) {
  if (length < 12) invalid();
  Layout layout = read_avi_layout(file, length, Mode::Strict, job, deadline);
  check_avi_headers(file, layout, Mode::Strict, job);
  // Rebuilt from the layout so that the padding and bounds rules of next_riff_chunk apply to the
  // movie list too.
  Chunk movie{{'L', 'I', 'S', 'T'}, layout.movie_size};
  std::uint64_t end = next_riff_chunk(layout.movie, movie, length);
  Chunk index = read_riff_chunk_header(file, end, length);
  // Entries are 16 bytes each. Sound chunks have entries as well, so the count may exceed the
  // number of frames but not fall short of it.
  if (!index.is("idx1") || index.size % 16 != 0 || index.size / 16 < job.video.frameCount) invalid();
  if (next_riff_chunk(end, index, length) != length) invalid();
}

}  // namespace tavrin::ffmpeg
