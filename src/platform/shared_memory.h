// Bytes handed to another process by descriptor: an in-memory file that
// holds one copy of them, which the other process maps instead of receiving
// the bytes through a pipe.
#pragma once

#include <cstdint>
#include <span>

#include "platform/files.h"

namespace tavrin::platform {

// A new in-memory file (memfd) holding `bytes`, sealed against shrinking and
// growing, with its offset at the start (a descriptor passed to another
// process shares that offset). Throws OsError.
UniqueFd shared_copy(std::span<const std::uint8_t> bytes);

}  // namespace tavrin::platform
