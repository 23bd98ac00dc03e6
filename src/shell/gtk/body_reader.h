// Reads a request body stream to its end on a pool thread, so a large body
// never holds up the main loop; the answer and the stream come back to the
// main thread.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <optional>

#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace tavrin::shell::gtk {

// `done` runs on the main thread with the whole body, or nothing when reading
// failed. `size_hint` (the request's Content-Length, when given) saves copies.
void read_body(Shell& shell, GObjectPtr<GInputStream> stream, std::size_t size_hint,
               std::function<void(std::optional<Bytes>)> done);

}  // namespace tavrin::shell::gtk
