/*
 * Compares the count `read_at` answers with the span's size; an empty span succeeds.
 */
#include "native_ffmpeg/read_exact.h"

#include "platform/files.h"

namespace tavrin::ffmpeg {

bool read_exact_at(int file, std::span<std::uint8_t> out, std::uint64_t offset) {
  return platform::read_at(file, out, offset) == out.size();
}

}  // namespace tavrin::ffmpeg
