// Desktop tests' build only: plays stylus contacts on a window's web view as
// GDK events of a pen or eraser device, the way a graphics tablet delivers
// them, so the tests can follow a contact from GTK through the pen hook into
// the page. The synthesised device has no axes: its contacts carry no
// pressure.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/shell.h"

namespace tavrin::shell::gtk {

class AppShell;

// args: {"tool": "pen" | "eraser", "events": [{"kind": "press" | "motion" |
// "release", "x": number, "y": number}, ...]} in the view's pixels; events
// are dispatched 16 ms apart, the first at once. Main thread.
void play_stylus(AppShell& shell, std::uint64_t window_id, const Json& args);

}  // namespace tavrin::shell::gtk
