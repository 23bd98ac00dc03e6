// Exact positioned reads for the checks of FFmpeg's staged output.
#pragma once

#include <cstdint>
#include <span>

namespace tavrin::ffmpeg {

// Reads exactly `out.size()` bytes at `offset`; false when the file ends first.
bool read_exact_at(int file, std::span<std::uint8_t> out, std::uint64_t offset);

}  // namespace tavrin::ffmpeg
