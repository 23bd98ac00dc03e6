// The set-up behind both choose commands: the user picks the inputs (an
// extracted bundle's "ffmpeg.json", or the editor's capture plan), the FFmpeg
// executable and a destination that does not exist yet, each checked before
// the next dialog opens. Answers the new job, none when a dialog was closed,
// or throws one message; a capture folder made on the way goes with a failure.
#pragma once

#include <optional>
#include <string>

#include "native_ffmpeg/ffmpeg_state.h"
#include "shell/shell.h"

namespace tavrin::ffmpeg {

JobPtr choose_ffmpeg_job(shell::Shell& shell, const std::string& window, OutputFormat format,
                         const std::optional<CapturePlan>& plan, const CancelFlag& cancel);

// Reads a bundle's manifest file at a chosen path with its checks for the
// format; answers the manifest.
Manifest read_manifest_file(const std::string& path, OutputFormat format);

}  // namespace tavrin::ffmpeg
