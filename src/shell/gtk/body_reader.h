// Reads a request body of a stated length straight into its place.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <span>

namespace tavrin::shell::gtk {

// Blocking: fills `into` and answers true only when the stream holds exactly
// that many bytes (a shorter or longer body is refused). The web view hands
// the body over complete, so this costs a copy, not a wait.
bool read_exact(GInputStream* stream, std::span<std::uint8_t> into);

}  // namespace tavrin::shell::gtk
