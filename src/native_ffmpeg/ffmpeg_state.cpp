/*
 * Moves the single export through its stages: claimed while the user chooses, pending between
 * commands, running while it is encoded or published. The slots change under the state's lock, but
 * choosing, encoding and publishing run outside it, so a cancel can get in and raise the shared
 * flag. Each command takes the job out of its slot, works on it alone, then locks again to settle
 * the outcome. An encode puts the job back with its staged output, which a publish then uses up.
 */
#include "native_ffmpeg/ffmpeg_state.h"

#include <cctype>

#include "native_ffmpeg/capture.h"
#include "native_ffmpeg/encode.h"
#include "native_ffmpeg/publish.h"

namespace tavrin::ffmpeg {
namespace {

using shell::fail;

// Runs the blocking body of an encode or publish. A message passes as it is;
// any other fault is described as the task's abnormal end.
template <typename F>
std::optional<std::string> run_work(F work) {
  // Failures come back as text instead of being thrown, so the callers can first lock again and
  // release their slot. The runtime_error handler must stand before the one for its base class.
  try {
    work();
    return std::nullopt;
  } catch (const std::runtime_error& error) {
    return std::string(error.what());
  } catch (const std::exception& error) {
    return std::string("The FFmpeg task stopped unexpectedly: ") + error.what();
  } catch (...) {
    return std::string("The FFmpeg task stopped unexpectedly.");
  }
}

std::string header_value(const shell::Headers& headers, const char* name, const char* missing) {
  for (const auto& [key, value] : headers) {
    if (key.size() != std::char_traits<char>::length(name)) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i) {
      // Only the key is lowered, so callers must pass the name in lower case.
      same = std::tolower(static_cast<unsigned char>(key[i])) == name[i];
    }
    if (!same) continue;
    for (unsigned char c : value) {
      // The first header of that name decides: a value with a character outside tab and printable
      // ASCII is reported as missing, and later duplicates are not tried.
      if (!(c == '\t' || (c >= 0x20 && c <= 0x7e))) fail(missing);
    }
    return value;
  }
  fail(missing);
}

std::uint32_t read_frame_number(const std::string& text) {
  std::size_t at = 0;
  // One leading plus is accepted, so "+7" reads as 7, while "+" alone is an invalid digit.
  if (!text.empty() && text[0] == '+') at = 1;
  if (text.empty()) fail("cannot parse integer from empty string");
  if (at == text.size()) fail("invalid digit found in string");
  std::uint64_t value = 0;
  bool too_large = false;
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (c < '0' || c > '9') fail("invalid digit found in string");
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Holding the value at 4,294,967,296 keeps the next multiplication within 64 bits. The scan
    // goes on, so "99999999999x" is reported as an invalid digit, not as too large.
    if (value > 0xFFFF'FFFFull) too_large = true, value = 0xFFFF'FFFFull + 1;
  }
  if (too_large) fail("number too large to fit in target type");
  return static_cast<std::uint32_t>(value);
}

// The pending job with this id, for a push; "Desktop capture is closed." otherwise.
FfmpegJob& capture_target(FFmpegState& state, const std::string& id) {
  // Call with the state's lock held and use the reference only under it; encode, publish and
  // cancel all empty this slot.
  if (!state.pending_job || state.pending_job->id != id) fail("Desktop capture is closed.");
  return *state.pending_job;
}

}  // namespace

std::string read_job_id(const std::string& text) {
  static const char* kShape = "invalid UUID: expected 32 hexadecimal digits in groups of 8-4-4-4-12 joined by \"-\"";
  if (text.size() != 36) throw ReadError(kShape);
  std::string id;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) throw ReadError(kShape);
    // Lower-cased because ids are later compared as plain strings with the job's lower-case one.
    id.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return id;
}

shell::Json claim_window_for_export(FFmpegState& state, const ChooseJob& choose) {
  CancelFlag claim = with_ffmpeg_lock(state, [&] {
    // A pending job blocks a new claim even when it is already encoded, until it is published or
    // cancelled.
    if (state.closing || state.claim || state.pending_job || state.running_cancel) fail(kAlreadyOwned);
    state.claim = std::make_shared<std::atomic<bool>>(false);
    return state.claim;
  });
  JobPtr job;
  std::optional<std::string> failure = run_work([&] { job = choose(claim); });
  return with_ffmpeg_lock(state, [&]() -> shell::Json {
    // Compares the flag's identity, not its value, so a newer claim is not mistaken for this one.
    // A failure from the choosing is dropped along with the job.
    if (state.claim != claim) return nullptr;  // the window went away meanwhile: the job is dropped
    state.claim.reset();
    if (failure) fail(*failure);
    if (!job) return nullptr;
    // Written before the move, which leaves the local pointer empty.
    shell::Json info = shell::Json::parse(write_ffmpeg_job_info(*job).dump());
    state.pending_job = std::move(job);
    return info;
  });
}

shell::Json run_ffmpeg_encode_command(FFmpegState& state, const std::string& id) {
  JobPtr job = with_ffmpeg_lock(state, [&] {
    if (!state.pending_job || state.pending_job->id != id || state.pending_job->staged_output) {
      fail("No matching FFmpeg inputs are ready.");
    }
    state.running_id = id;
    // The state keeps its own share of the flag, so a cancel reaches the job after it has left the
    // pending slot.
    state.running_cancel = state.pending_job->cancel_flag;
    return std::move(state.pending_job);
  });
  std::optional<std::string> failure = run_work([&] { encode_ffmpeg_job(*job); });
  if (failure) job.reset();  // its folders go now, before the command answers
  return with_ffmpeg_lock(state, [&]() -> shell::Json {
    // A cancel can arrive after the encode's last check, so the flag is read once more before it
    // is let go. The finished job is then dropped with its output.
    bool cancelled = state.running_cancel && state.running_cancel->load();
    state.running_cancel.reset();
    state.running_id.clear();
    if (failure) fail(*failure);
    if (cancelled) {
      job.reset();
      fail(kCancelled);
    }
    // The slot is still free, since new claims are refused while running_cancel is set.
    state.pending_job = std::move(job);
    return nullptr;
  });
}

shell::Json run_ffmpeg_publish_command(FFmpegState& state, const std::string& id) {
  JobPtr job = with_ffmpeg_lock(state, [&] {
    if (!state.pending_job || state.pending_job->id != id || !state.pending_job->staged_output) {
      fail("No matching FFmpeg output is ready.");
    }
    state.running_id = id;
    state.running_cancel = state.pending_job->cancel_flag;
    return std::move(state.pending_job);
  });
  std::optional<std::string> failure = run_work([&] { publish_ffmpeg_output(*job); });
  // Done before the running slot is released, so the folders are gone by the time a new claim can
  // succeed. After a failed publish the export has to start again from the choosing.
  job.reset();  // a publish always uses the job up
  with_ffmpeg_lock(state, [&] {
    state.running_cancel.reset();
    state.running_id.clear();
  });
  if (failure) fail(*failure);
  return nullptr;
}

shell::Json run_ffmpeg_cancel_command(FFmpegState& state, const std::string& id) {
  return with_ffmpeg_lock(state, [&]() -> shell::Json {
    // A pending job is destroyed on the spot, while a running one is only flagged, as its command
    // owns it and reports the cancellation. An id that matches neither is no error.
    if (state.pending_job && state.pending_job->id == id) state.pending_job.reset();
    if (state.running_cancel && state.running_id == id) state.running_cancel->store(true);
    return nullptr;
  });
}

shell::Json run_ffmpeg_push_frame(FFmpegState& state, const shell::Headers& headers, const shell::Bytes* body) {
  std::string id = read_job_id(header_value(headers, "x-tavrin-job", "Missing capture owner."));
  std::uint32_t number = read_frame_number(header_value(headers, "x-tavrin-frame", "Missing capture frame."));
  if (!body) fail("Expected binary PNG input.");
  // The lock is held for the whole push, so the job cannot be taken for encoding or cancelled
  // halfway through a frame.
  return with_ffmpeg_lock(state, [&]() -> shell::Json {
    accept_capture_frame(capture_target(state, id), number, *body);
    return nullptr;
  });
}

shell::Json run_ffmpeg_push_audio(FFmpegState& state, const shell::Headers& headers, const shell::Bytes* body) {
  std::string id = read_job_id(header_value(headers, "x-tavrin-job", "Missing capture owner."));
  if (!body) fail("Expected binary WAV input.");
  return with_ffmpeg_lock(state, [&]() -> shell::Json {
    accept_capture_audio(capture_target(state, id), *body);
    return nullptr;
  });
}

// Answers 2 when there is nothing to cancel, 1 for the call that starts the closing and 0 for a
// repeated one. New claims are refused until clear_ffmpeg_closing is called.
int cancel_active_ffmpeg_job(FFmpegState& state) {
  std::lock_guard lock(state.mutex);
  if (state.broken || !state.running_cancel) return 2;
  state.running_cancel->store(true);
  bool was_closing = state.closing;
  state.closing = true;
  return was_closing ? 0 : 1;
}

void clear_ffmpeg_closing(FFmpegState& state) {
  std::lock_guard lock(state.mutex);
  state.closing = false;
}

void take_active_ffmpeg_job(FFmpegState& state) {
  std::lock_guard lock(state.mutex);
  if (state.broken) return;
  if (state.claim) {
    state.claim->store(true);
    // Emptying the slot makes the chooser's result fail the identity check in
    // claim_window_for_export, so its job is discarded.
    state.claim.reset();
  }
  state.pending_job.reset();  // its folders are removed while the lock is held
  if (state.running_cancel) state.running_cancel->store(true);
}

bool is_ffmpeg_job_active(FFmpegState& state) {
  std::lock_guard lock(state.mutex);
  // Counts a running encode or publish only, not a claim or a pending job.
  return !state.broken && state.running_cancel != nullptr;
}

}  // namespace tavrin::ffmpeg
