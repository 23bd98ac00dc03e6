/*
 * Fills the caller's buffer from the stream, then probes for one more byte, so a body of the wrong
 * length fails in either direction.
 */
#include "shell/gtk/body_reader.h"

#include "shell/gtk/gobject_ptr.h"

namespace tavrin::shell::gtk {

bool read_exact(GInputStream* stream, std::span<std::uint8_t> into) {
  if (!stream) return into.empty();
  gsize filled = 0;
  GError* error = nullptr;
  if (!g_input_stream_read_all(stream, into.data(), into.size(), &filled, nullptr, &error)) {
    GErrorPtr owned(error);
    return false;
  }
  if (filled != into.size()) return false;
  std::uint8_t beyond = 0;
  const gssize more = g_input_stream_read(stream, &beyond, 1, nullptr, &error);
  GErrorPtr owned(error);
  // Zero means end of stream; 1 is a surplus byte, -1 a read error.
  return more == 0;
}

}  // namespace tavrin::shell::gtk
