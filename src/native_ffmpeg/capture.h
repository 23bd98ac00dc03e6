// Desktop capture: the editor pushes the export's sound (first, when it has
// any) and then every frame in order as complete PNG and WAV files; each is
// checked for order, budget and its fixed header bytes and written as a new
// file into the job's capture folder. Called with the FFmpeg lock held.
#pragma once

#include <cstdint>
#include <span>

#include "native_ffmpeg/ffmpeg_job.h"

namespace tavrin::ffmpeg {

inline constexpr const char* kBadWavHeader = "Expected the canonical Tavrin 48 kHz PCM16 WAV header.";

void accept_capture_frame(FfmpegJob& job, std::uint32_t number, std::span<const std::uint8_t> body);
void accept_capture_audio(FfmpegJob& job, std::span<const std::uint8_t> body);
// The 44-byte header of a 48 kHz PCM16 WAV file of `frames` × `channels` samples.
void check_capture_wav_header(std::span<const std::uint8_t> header, std::uint64_t frames, std::uint16_t channels);
// The first 24 bytes of a PNG whose first chunk is IHDR of this size, and its last 12 bytes, an empty IEND chunk.
bool is_png_head(std::span<const std::uint8_t> head, std::uint32_t width, std::uint32_t height);
bool is_png_tail(std::span<const std::uint8_t> tail);

}  // namespace tavrin::ffmpeg
