// A project's sound as WAV files under "assets/audio": new assets from a raw
// upload, and the bytes of existing ones. At most one transfer runs in the
// whole process; a second one is refused, not queued.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "main/projects_state.h"
#include "shell/shell.h"

namespace tavrin::audio {

struct AudioOwner {
  std::string project;
  std::string path;
};

inline constexpr std::size_t kWavLimit = 67'108'864;

// Reads an owner from a JSON object {project, path} or a two-string array;
// throws the reason (without the argument prefix) when the value is neither.
AudioOwner audio_owner_from_json(const shell::Json& value);

// The upload's owner header and the WAV bytes after it (not copied).
struct AudioUpload {
  AudioOwner owner;
  std::span<const std::uint8_t> wav;
};
AudioUpload parse_audio_owner(std::span<const std::uint8_t> body);
void check_wav_asset(std::span<const std::uint8_t> bytes);

// The command bodies, after the caller check.
void project_audio_write(projects::Projects& projects, std::span<const std::uint8_t> body);
shell::Bytes project_audio_read(projects::Projects& projects, const AudioOwner& owner);

}  // namespace tavrin::audio
