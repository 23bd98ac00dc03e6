// One native video export: what the user chose (inputs, FFmpeg, destination),
// the temporary folders it owns and the cancel flag shared with whoever runs
// it. Dropping a job removes its folders; a job owns no process or thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "native_ffmpeg/manifest.h"
#include "platform/files.h"

namespace tavrin::ffmpeg {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;
using Digest = std::array<std::uint8_t, 32>;
using Clock = std::chrono::steady_clock;

inline constexpr const char* kCancelled = "FFmpeg export cancelled.";
inline constexpr const char* kTimedOut = "FFmpeg export timed out.";
inline constexpr std::uint64_t kByteBudget = 536'870'912;  // 512 MiB

// Frames and sound pushed by the editor into the job's capture folder.
struct CaptureRecord {
  std::uint64_t bytes_received = 0;
  std::string capture_folder;
  std::uint32_t frames_received = 0;
  bool audio_received = false;
};

struct FfmpegJob {
  std::string id;  // lower-case hyphenated UUID
  OutputFormat format = OutputFormat::Matroska;
  std::string input_folder;
  std::string executable;  // canonical path
  Digest executable_digest{};
  std::string destination;
  Video video;
  std::optional<Audio> audio;
  std::optional<std::string> staged_output;  // folder holding "result.mkv"
  std::optional<CaptureRecord> capture;
  CancelFlag cancel_flag;
  // How long its encode may take, staging and checking included (the tests
  // make it short).
  Clock::duration encode_time = std::chrono::seconds(60);
  // The held lock of the work folder the job owns (its capture folder or its
  // staged output), which tells other runs the folder is in use; released
  // after the folder is removed.
  platform::UniqueFd folder_lock;

  FfmpegJob() = default;
  FfmpegJob(const FfmpegJob&) = delete;
  FfmpegJob& operator=(const FfmpegJob&) = delete;
  ~FfmpegJob();
};

using JobPtr = std::unique_ptr<FfmpegJob>;

// The cancel flag first ("FFmpeg export cancelled."), then the deadline
// ("FFmpeg export timed out."; reaching it counts as passed). Throws the message.
void check_ffmpeg_deadline(const CancelFlag& cancel, Clock::time_point deadline);
// How long a wait on a running FFmpeg sleeps between two such checks.
inline constexpr auto kFfmpegPoll = std::chrono::milliseconds(25);

// The answer that names a new job to the page, keys in the order id,
// frameCount, width, height, audioChannels, format.
nlohmann::ordered_json write_ffmpeg_job_info(const FfmpegJob& job);

}  // namespace tavrin::ffmpeg
