/*
 * Reads a finished output file back and accepts it only if its container is laid out as the job's
 * format requires; pictures and sound are not decoded here. `check_ffmpeg_output` opens the file,
 * bounds its size and passes the descriptor to the checker for the format. The checkers in this
 * code step from one declared length to the next, make sure that no length leaves its parent or
 * the file, and look at the cancel flag and deadline on the way. The first mismatch throws the
 * format's message. On success the open file goes back to the caller with its size, so work can
 * continue on the very file that was checked.
 */
#include "native_ffmpeg/output_check.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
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

constexpr const char* kInvalidMatroska = "FFmpeg returned invalid Matroska output.";

// Matroska element identifiers (with their length marker bits).
constexpr std::uint64_t kEbmlHeader = 0x1A45DFA3, kDocType = 0x4282, kSegment = 0x18538067, kInfo = 0x1549A966,
                        kTimestampScale = 0x2AD7B1, kDuration = 0x4489;
// Everything a Segment may hold at its top level: SeekHead, Info, Tracks,
// Cluster, Cues, Attachments, Chapters, Tags, and the global Void and CRC-32.
constexpr std::array<std::uint64_t, 10> kSegmentChildren = {0x114D9B74, kInfo,      0x1654AE6B, 0x1F43B675, 0x1C53BB6B,
                                                            0x1941A469, 0x1043A770, 0x1254C367, 0xEC,       0xBF};

struct Element {
  std::uint64_t id = 0;
  std::uint64_t body = 0;               // offset of the content
  std::optional<std::uint64_t> length;  // none: the size is marked unknown
  // Valid only when `length` is set; the callers test that first.
  std::uint64_t end() const { return body + *length; }
};

// The length of a variable-size integer from its first byte (the position of
// its first set bit); 0 when it is longer than `longest`.
int vint_length(std::uint8_t first, int longest) {
  for (int length = 1; length <= longest; ++length) {
    // 0x42 is 0100 0010, so its first set bit gives length 2; 0x1A is 0001 1010 and gives 4.
    if (first & (0x80 >> (length - 1))) return length;
  }
  return 0;
}

// The element whose head starts at `offset`, which must lie wholly before
// `limit`, as must its content when its size is known.
Element read_element(int file, std::uint64_t offset, std::uint64_t limit) {
  // Twelve bytes hold the longest head accepted, a 4-byte identifier and an 8-byte size. Close to
  // `limit` fewer are read, and two is the least a head can have.
  std::array<std::uint8_t, 12> head{};
  std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), limit - offset));
  if (have < 2 || !read_exact_at(file, std::span(head).first(have), offset)) fail(kInvalidMatroska);
  int id_length = vint_length(head[0], 4);
  if (id_length == 0 || static_cast<std::size_t>(id_length) >= have) fail(kInvalidMatroska);
  int size_length = vint_length(head[id_length], 8);
  if (size_length == 0 || static_cast<std::size_t>(id_length + size_length) > have) fail(kInvalidMatroska);
  Element element;
  // The identifier keeps its marker bits, as the constants above do, while the size below loses
  // its own.
  for (int i = 0; i < id_length; ++i) element.id = element.id << 8 | head[i];
  // The size bytes 0x40 0x05 have length 2: the mask 0x3F leaves 0 from the first byte, and the
  // second makes 5. A size whose value bits are all ones, such as a lone 0xFF, means unknown.
  std::uint64_t length = head[id_length] & (0xFF >> size_length);
  bool unknown = length == (0xFFu >> size_length);
  for (int i = 1; i < size_length; ++i) {
    length = length << 8 | head[id_length + i];
    unknown = unknown && head[id_length + i] == 0xFF;
  }
  element.body = offset + id_length + size_length;
  if (!unknown) {
    // Compared by subtraction, since adding a huge declared length to the offset could wrap round.
    if (length > limit - element.body) fail(kInvalidMatroska);  // the file or its parent ends inside it
    element.length = length;
  }
  return element;
}

// The content of a small element (at most 16 bytes).
std::string read_body(int file, const Element& element) {
  if (!element.length || *element.length > 16) fail(kInvalidMatroska);
  std::array<std::uint8_t, 16> bytes{};
  auto out = std::span(bytes).first(static_cast<std::size_t>(*element.length));
  if (!read_exact_at(file, out, element.body)) fail(kInvalidMatroska);
  return std::string(out.begin(), out.end());
}

// The bytes are big-endian: 0F 42 40 gives 1,000,000. An empty body gives 0, which the caller
// refuses as a timestamp scale.
std::uint64_t unsigned_value(const std::string& body) {
  if (body.size() > 8) fail(kInvalidMatroska);
  std::uint64_t value = 0;
  for (unsigned char byte : body) value = value << 8 | byte;
  return value;
}

// The bytes are the bits of an IEEE number, so they are reinterpreted and not converted. Lengths
// other than 4 and 8, zero included, are refused.
double float_value(const std::string& body) {
  if (body.size() == 4) return std::bit_cast<float>(static_cast<std::uint32_t>(unsigned_value(body)));
  if (body.size() == 8) return std::bit_cast<double>(unsigned_value(body));
  fail(kInvalidMatroska);
}

}  // namespace

// Accepts one header followed by one Segment that reaches the end of the file. Only element heads,
// the document type and two Info fields are read, so the work grows with the number of elements
// and not with their size.
void check_matroska_output(const FfmpegJob& job, int file, std::uint64_t size, Clock::time_point deadline) {
  check_ffmpeg_deadline(job.cancel_flag, deadline);
  Element header = read_element(file, 0, size);
  if (header.id != kEbmlHeader || !header.length) fail(kInvalidMatroska);
  bool matroska = false;
  for (std::uint64_t offset = header.body; offset < header.end();) {
    Element child = read_element(file, offset, header.end());
    if (!child.length) fail(kInvalidMatroska);
    if (child.id == kDocType) matroska = read_body(file, child) == "matroska";
    offset = child.end();
  }
  if (!matroska || header.end() == size) fail(kInvalidMatroska);

  Element segment = read_element(file, header.end(), size);
  if (segment.id != kSegment) fail(kInvalidMatroska);
  // A Segment of known size ends the file; one of unknown size runs to its end.
  if (segment.length && segment.end() != size) fail(kInvalidMatroska);
  std::uint64_t scale = 1'000'000;  // nanoseconds per tick unless the Info says otherwise
  std::optional<double> duration;
  bool info = false;
  // `size` is the right end for both kinds of Segment, as one of known size has just been required
  // to stop there.
  for (std::uint64_t offset = segment.body; offset < size;) {
    check_ffmpeg_deadline(job.cancel_flag, deadline);
    Element child = read_element(file, offset, size);
    // A child of unknown size is refused because the walk needs its end to find the next one.
    if (!child.length || std::find(kSegmentChildren.begin(), kSegmentChildren.end(), child.id) == kSegmentChildren.end()) {
      fail(kInvalidMatroska);
    }
    if (child.id == kInfo) {
      if (info) fail(kInvalidMatroska);
      info = true;
      for (std::uint64_t at = child.body; at < child.end();) {
        Element field = read_element(file, at, child.end());
        if (!field.length) fail(kInvalidMatroska);
        if (field.id == kTimestampScale) scale = unsigned_value(read_body(file, field));
        if (field.id == kDuration) duration = float_value(read_body(file, field));
        at = field.end();
      }
    }
    offset = child.end();
  }
  // The duration is the content's: the job's frames at its frame rate, to within one frame.
  const FrameRate& rate = job.video.frameRate;
  double frame = static_cast<double>(rate.denominator) / rate.numerator;
  double expected = job.video.frameCount * frame;
  // The finite test is needed because a comparison with NaN is false and would let it pass. For 90
  // frames at 30 fps the expected time is 3 s; a duration of 3,000 ticks of 1,000,000 ns matches,
  // and up to 1/30 s either way is accepted.
  if (!duration || scale == 0 || !std::isfinite(*duration) ||
      std::abs(*duration * static_cast<double>(scale) / 1e9 - expected) > frame) {
    fail(kInvalidMatroska);
  }
}

void check_mp4_output(const FfmpegJob& job, int file, std::uint64_t size, Clock::time_point deadline) {
  bool mov = job.format == OutputFormat::QuickTime;
  const std::string message = std::string("FFmpeg returned invalid ") + (mov ? "QuickTime MOV" : "HEVC MP4") + " output.";
  const char* brand = mov ? "qt  " : "isom";
  // Expected order: ftyp, moov, moof, then mdat followed by moof or a final mfra.
  enum class Next { Ftyp, Moov, FirstMoof, Mdat, MoofOrMfra } next = Next::Ftyp;
  std::uint64_t offset = 0, fragments = 0;
  while (true) {
    check_ffmpeg_deadline(job.cancel_flag, deadline);
    // Also catches a file that stops without the closing mfra: the offset then equals the size and
    // 0 bytes are left.
    if (size - offset < 8) fail(message);
    std::array<std::uint8_t, 12> head{};
    if (!read_exact_at(file, std::span(head).first(8), offset)) fail(message);
    std::uint64_t box = big_endian(head.data());
    std::string type(reinterpret_cast<const char*>(head.data() + 4), 4);
    // Sizes 0 and 1 have special meanings in this format, up to the end of the file and a 64-bit
    // size; both are refused here, as is a box without content. The upper bound keeps `size -
    // offset` from wrapping on the next round.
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
      // A job of 90 frames may have at most 90 fragments.
      if (++fragments > job.video.frameCount) fail(message);
      next = Next::Mdat;
    } else if (type == "mdat" && next == Next::Mdat) {
      next = Next::MoofOrMfra;
    } else if (type == "mfra" && next == Next::MoofOrMfra) {
      // The only successful way out: the mfra box must end exactly where the file does.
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
  // Holds 32 packs of 2,048 bytes. As the file size is a multiple of 2,048, no pack is ever split
  // between two reads.
  std::vector<std::uint8_t> buffer(65'536);
  bool system_header = false, video = false, private_stream = false;
  for (std::uint64_t base = 0; base < size; base += buffer.size()) {
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - base));
    if (!read_exact_at(file, std::span(buffer).first(length), base)) fail(message);
    for (std::size_t at = 0; at < length; at += 2048) {
      check_ffmpeg_deadline(cancel, deadline);
      const std::uint8_t* pack = buffer.data() + at;
      // A pack begins with 00 00 01 BA. The mask then wants the top bits 01, which mark MPEG-2,
      // and one marker bit that is always set.
      if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA || (pack[4] & 0xC4) != 0x44) fail(message);
      // The fixed header is 14 bytes, and the low three bits of its last byte count the stuffing
      // bytes that follow.
      std::size_t position = 14 + (pack[13] & 7);
      while (position < 2048) {
        // 2,042 is the last position at which a 6-byte packet head still fits into the pack.
        if (position > 2042 || pack[position] != 0 || pack[position + 1] != 0 || pack[position + 2] != 1) fail(message);
        std::uint8_t stream = pack[position + 3];
        if (stream == 0xBB) system_header = true;
        else if (stream == 0xBD) private_stream = true;
        else if (stream == 0xE0) video = true;
        else if (stream != 0xBE) fail(message);
        // The length field leaves out the 6-byte head: a packet at 14 with length 2,028 ends at
        // 2,048, exactly the end of the pack.
        position += 6 + (std::size_t{pack[position + 4]} << 8 | pack[position + 5]);
      }
      if (position != 2048) fail(message);
    }
  }
  // The sound is tested both ways: a private stream must be there when the job has sound and must
  // be absent when it has none.
  if (!system_header || !video || private_stream != with_sound) fail(message);
}

CheckedOutput check_ffmpeg_output(const FfmpegJob& job, const std::string& path, Clock::time_point deadline) {
  app::check_no_links(path);
  auto any = platform::try_open_any(path);
  if (!any) throw platform::OsError(ENOENT);
  CheckedOutput out;
  // The kind is tested before the file is reopened for reading, so a folder or a pipe at this path
  // is refused unread.
  if (!platform::is_regular(any->get())) fail("FFmpeg returned an invalid output size.");
  out.file = platform::reopen_for_reading(any->get());
  out.size = platform::file_size(out.file.get());
  if (out.size < 5 || out.size > kByteBudget) fail("FFmpeg returned an invalid output size.");
  switch (job.format) {
    case OutputFormat::Matroska:
      check_matroska_output(job, out.file.get(), out.size, deadline);
      break;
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
